#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/ServerClientStatusView.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/hub/MeterView.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "support/TourFixture.h"
#include "shell/NavigationBar.h"
#include "widgets/FittedCaption.h"
#include "widgets/GroupedTable.h"
#include "widgets/ToggleSwitch.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

namespace kestrow::test {
namespace {

// Every text of the program's screens whole at every window shape: a text
// that does not fit shrinks or is elided, never cut mid-letter at its frame.
class TextsFitTour : public Tour {
protected:
    // The texts of the window now shown that would be drawn past their frames.
    std::vector<std::string> cutTexts() const
    {
        std::vector<std::string> cut;
        QWidget& shown = program->shell().window();
        for (const QLabel* label : shown.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            const qreal wide = QFontMetricsF(label->font()).horizontalAdvance(label->text());
            if (wide > label->contentsRect().width() + 0.5)
                cut.push_back(QStringLiteral("%1 in %2 (%3 of %4)").arg(label->text(), label->parentWidget()->metaObject()->className()).arg(wide).arg(label->contentsRect().width()).toStdString());
        }
        for (const QAbstractButton* button : shown.findChildren<QAbstractButton*>()) {
            if (button->isVisible() && !button->text().isEmpty()
                && QFontMetricsF(button->font()).horizontalAdvance(button->text()) > button->width())
                cut.push_back(button->text().toStdString());
        }
        // The role button draws its title beside its chevron and dot.
        for (const ServerClientStatusView* role : shown.findChildren<ServerClientStatusView*>()) {
            if (role->isVisible() && role->width() < role->minimumSizeHint().width())
                cut.push_back(role->title().toStdString());
        }
        for (const ChannelLabelView* label : shown.findChildren<ChannelLabelView*>()) {
            const FittedText title = label->fittedTitle();
            if (label->isVisible()
                && QFontMetricsF(title.font).horizontalAdvance(title.text) > label->titleFrame().width() + 0.5)
                cut.push_back(label->title().toStdString());
        }
        return cut;
    }

    PrimaryNavigationController& primary() const { return *splitView()->primaryNavigationController(); }

    static void settle() { QTest::qWait(300); }

    // The settings shown take their column's width: every text whole, every
    // switch in view, nothing to scroll sideways.
    void expectSettingsWhole() const
    {
        EXPECT_EQ(cutTexts(), std::vector<std::string>()) << "settings";
        auto* table = primary().topScreen()->findChild<GroupedTable*>();
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << "the rows scroll sideways";
        EXPECT_LE(table->widget()->width(), table->viewport()->width());
        for (const ToggleSwitch* toggle : table->findChildren<ToggleSwitch*>()) {
            if (!toggle->isVisible())
                continue;
            const QRect shown(toggle->mapTo(table->viewport(), QPoint(0, 0)), toggle->size());
            EXPECT_GE(shown.left(), 0);
            EXPECT_LE(shown.right(), table->viewport()->width() - 1) << "a switch out of view";
        }
    }
};

TEST_F(TextsFitTour, EveryScreenAtEveryWindowShape)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram(QSize(1024, 768));
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    auto* list = dynamic_cast<DeviceListScreen*>(primary().screens().front());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->hubSettingsView()->hubSettingsButton()->isEnabled(); }));
    SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
    ASSERT_NE(surface, nullptr);
    surface->showMixer(*workspace->session().mixer(simulator->mixers().front().id));
    splitView()->showDetailScreen(detail);

    const QSize shapes[] = {{1024, 768}, {1366, 768}, {1920, 1080}, {2560, 1080}, {1600, 560}, {1920, 700}, {700, 1000}};
    const QSize pictured[] = {{1366, 768}, {2560, 1080}, {700, 1000}};
    for (const QSize& shape : shapes) {
        const QString name = QStringLiteral("%1x%2").arg(shape.width()).arg(shape.height());
        SCOPED_TRACE(name.toStdString());
        const bool snapped = std::ranges::find(pictured, shape) != std::end(pictured);
        window().resize(shape);
        settle();
        // A submix's name, as long as the names a mix is saved under.
        surface->channelLabel(15).setTitle(QStringLiteral("Submix 16"));
        QCoreApplication::processEvents();
        EXPECT_EQ(cutTexts(), std::vector<std::string>()) << "device list and surface";
        if (snapped)
            snap(QStringLiteral("device-list"), name);

        list->settingsButtonTapped();
        settle();
        EXPECT_EQ(cutTexts(), std::vector<std::string>()) << "settings";
        if (snapped)
            snap(QStringLiteral("settings"), name);
        primary().pop();

        list->hubSettingsButtonTapped();
        auto* hub = dynamic_cast<HubSettingsScreen*>(primary().topScreen());
        ASSERT_NE(hub, nullptr);
        settle();
        EXPECT_EQ(cutTexts(), std::vector<std::string>()) << "hub";
        if (snapped)
            snap(QStringLiteral("hub"), name);
        // Every meter as wide as the others, whatever its number.
        const std::vector<MeterView*>& meters = hub->hubView()->meters();
        for (const MeterView* meter : meters)
            EXPECT_NEAR(meter->width(), meters.front()->width(), 1);
        primary().pop();

        // The longest title a pushed screen has.
        auto* titled = new QWidget;
        titled->setWindowTitle(QStringLiteral("Mixer Firmware Update"));
        primary().push(titled);
        settle();
        EXPECT_EQ(cutTexts(), std::vector<std::string>()) << "firmware prompt's title";
        primary().pop();
    }
}

// A window started short: the list's bar shows each of its buttons whole, and
// the settings' rows take the column's width, every switch in view and nothing
// to scroll sideways. The column is as wide as its screens need, at least.
TEST_F(TextsFitTour, AWindowStartedShortShowsEveryControlWhole)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram(QSize(1024, 400));
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    auto* list = dynamic_cast<DeviceListScreen*>(primary().screens().front());
    ASSERT_NE(list, nullptr);
    settle();
    snap(QStringLiteral("device-list"), QStringLiteral("start-1024x400"));
    EXPECT_EQ(cutTexts(), std::vector<std::string>()) << "device list";
    for (const QAbstractButton* button : primary().navigationBar()->findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
        }
    }

    list->settingsButtonTapped();
    settle();
    snap(QStringLiteral("settings"), QStringLiteral("start-1024x400"));
    expectSettingsWhole();

    // And so at the smallest window the program allows.
    window().resize(window().minimumSize());
    settle();
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(window().width()).arg(window().height()).toStdString());
    snap(QStringLiteral("settings"), QStringLiteral("smallest-window"));
    expectSettingsWhole();
    primary().pop();
    settle();
    EXPECT_EQ(cutTexts(), std::vector<std::string>()) << "device list";
}

} // namespace
} // namespace kestrow::test
