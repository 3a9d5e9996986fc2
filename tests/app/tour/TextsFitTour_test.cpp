#include "network/packets/MixerCommandPackets.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "screens/devicelist/ServerClientStatusView.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/hub/MeterView.h"
#include "screens/hub/SlidingPanel.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/DisplayModeButton.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "support/TourFixture.h"
#include "shell/NavigationBar.h"
#include "widgets/FittedCaption.h"
#include "widgets/GroupedTable.h"
#include "widgets/ToggleSwitch.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>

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

    // The program at `size` against a hub of `channels` and two mixers: every
    // mixer heard, the hub's button live.
    DeviceListScreen* startWithTheRig(QSize size, HubChannelCount channels = HubChannelCount::_32)
    {
        startSimulator(SimulatorConfig::standard(channels, 2));
        startProgram(size);
        EXPECT_TRUE(waitFor([&] { return allMixersHeard(); }));
        auto* list = dynamic_cast<DeviceListScreen*>(primary().screens().front());
        EXPECT_TRUE(list && waitFor([&] { return list->hubSettingsView()->hubSettingsButton()->isEnabled(); }));
        return list;
    }

    static void settle() { QTest::qWait(300); }

    QRect inWindow(const QWidget& widget) { return {widget.mapTo(&window(), QPoint(0, 0)), widget.size()}; }

    void expectInside(const QWidget& widget, const std::string& what)
    {
        EXPECT_TRUE(window().rect().contains(inWindow(widget)))
            << what << " at " << inWindow(widget).x() << "," << inWindow(widget).y() << " " << widget.width() << " x "
            << widget.height();
    }

    // What the screens need now has passed up every layout to the window,
    // each passing it on in a request of its own, however busy the machine.
    static void settleLayouts()
    {
        for (int layout = 0; layout < 12; ++layout) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }

    // The window as small as the program lets it be, once what it shows has
    // said what it needs; in one column, at least as tall as wide.
    void makeSmallest(bool oneColumn)
    {
        settle();
        settleLayouts();
        ASSERT_EQ(window().minimumSize(), splitView()->minimumSizeHint()) << "the window's least size is not what its columns need";
        const QSize least = window().minimumSize();
        const QSize smallest = oneColumn ? QSize(least.width(), std::max(least.width(), least.height())) : least;
        window().resize(smallest);
        ASSERT_TRUE(waitFor([&] { return window().size() == smallest; }));
        settle();
        settleLayouts();
        ASSERT_EQ(window().minimumSize(), least) << "what the window shows needs more room there";
        ASSERT_EQ(splitView()->isCollapsed(), oneColumn);
    }

    // The smallest window in one column, its least width there, as tall as
    // wide: taken from a window in one column already, whose least width is
    // its one column's.
    void makeSmallestInOneColumn()
    {
        window().resize(700, 1000);
        ASSERT_TRUE(waitFor([&] { return splitView()->isCollapsed(); }));
        settle();
        settleLayouts();
        const QSize least = window().minimumSize();
        const QSize smallest(least.width(), std::max(least.width(), least.height()));
        window().resize(smallest);
        ASSERT_TRUE(waitFor([&] { return window().size() == smallest; }));
        settle();
        settleLayouts();
        ASSERT_EQ(window().minimumSize(), least) << "what the window shows needs more room there";
        ASSERT_TRUE(splitView()->isCollapsed());
    }

    // Where a caption's text stands: as wide as its letters, in its frame as it is aligned.
    QRect captionText(const QLabel& label)
    {
        const QSize letters(QFontMetrics(label.font()).horizontalAdvance(label.text()), QFontMetrics(label.font()).height());
        const QRect frame = label.contentsRect().translated(label.mapTo(&window(), QPoint(0, 0)));
        return QStyle::alignedRect(Qt::LeftToRight, label.alignment(), letters, frame);
    }

    // The mixer open on `surface` shows whole: its knobs, buttons and captions
    // and its bar's buttons inside the window, the captions clear of each
    // other and drawn no smaller than a channel's title is meant to read, and
    // the mixer's name clear of the bar's buttons.
    void expectSurfaceWhole(ControlSurfaceScreen& surface)
    {
        EXPECT_EQ(cutTexts(), std::vector<std::string>());
        std::vector<std::pair<std::string, QRect>> captions;
        for (int knob = 0; knob < 16; ++knob) {
            const std::string what = "knob " + std::to_string(knob + 1);
            if (surface.channelKnob(knob).isVisible())
                expectInside(surface.channelKnob(knob), what);
            const ChannelLabelView& label = surface.channelLabel(knob);
            expectInside(label, what + "'s label");
            captions.emplace_back(what + "'s label", inWindow(label));
            EXPECT_GE(QFontInfo(label.fittedTitle().font).pixelSize(), ControlSurfaceScreen::readableTitlePixels)
                << what << ": " << label.title().toStdString();
        }
        expectInside(surface.masterKnob(), "master knob");
        for (const MixerButton::ButtonType type : {MixerButton::ButtonType::pan, MixerButton::ButtonType::aux,
                                                   MixerButton::ButtonType::preset, MixerButton::ButtonType::intercom})
            expectInside(surface.button(type), "button " + std::to_string(int(type)));
        std::vector<const FittedCaption*> fitted{&surface.masterLabel()};
        for (const ButtonLabelView* label : surface.findChildren<ButtonLabelView*>())
            fitted.push_back(label);
        for (const FittedCaption* label : fitted) {
            const std::string what = label->caption().toStdString();
            expectInside(*label, what);
            captions.emplace_back(what, captionText(*label));
            EXPECT_GE(QFontInfo(label->font()).pixelSize(), ControlSurfaceScreen::readableTitlePixels) << what;
        }
        for (std::size_t a = 0; a < captions.size(); ++a) {
            for (std::size_t b = a + 1; b < captions.size(); ++b) {
                EXPECT_FALSE(captions[a].second.intersects(captions[b].second))
                    << captions[a].first << " over " << captions[b].first;
            }
        }

        NavigationBar& bar = *splitView()->secondaryNavigationController()->navigationBar();
        std::vector<std::pair<std::string, QRect>> barButtons;
        const std::pair<std::string, QWidget*> buttons[] = {{"rename", surface.renameMixerButton()},
                                                             {"save mix", surface.saveMixButton()},
                                                             {"back", bar.backButton()},
                                                             {"display mode", splitView()->displayModeButtonItem()}};
        for (const auto& [what, button] : buttons) {
            if (button->isVisible()) {
                expectInside(*button, what);
                barButtons.emplace_back(what, inWindow(*button));
            }
        }
        const QString name = workspace->session().mixer(surface.mixer()->id)->name;
        int titles = 0;
        for (const FittedCaption* title : bar.findChildren<FittedCaption*>()) {
            if (!title->isVisible() || title->caption() != name)
                continue;
            ++titles;
            for (const auto& [what, place] : barButtons)
                EXPECT_FALSE(captionText(*title).intersects(place)) << "the mixer's name over " << what;
        }
        EXPECT_EQ(titles, 1) << "the mixer's name shows once in the bar";
    }

    // The text pop-up as large as its panel needs, the panel, its field and its buttons inside the window.
    void expectTextPopUpWhole(const TextMessagePopup& popUp)
    {
        EXPECT_EQ(cutTexts(), std::vector<std::string>());
        EXPECT_GE(popUp.width(), popUp.minimumSizeHint().width());
        EXPECT_GE(popUp.height(), popUp.minimumSizeHint().height());
        expectInside(*popUp.sendButton()->parentWidget(), "the panel");
        expectInside(*popUp.textView(), "the message field");
        expectInside(*popUp.closeButton(), "Close");
        expectInside(*popUp.sendButton(), "Send");
    }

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
        for (const QSlider* slider : table->findChildren<QSlider*>()) {
            const QRect shown(slider->mapTo(table->viewport(), QPoint(0, 0)), slider->size());
            EXPECT_LE(shown.right(), table->viewport()->width() - 1) << "a slider's track out of view";
        }
    }

    // The hub screen reads whole: every text, each meter's number unshortened
    // and readable, and each statistic's value apart from the next one's name.
    void expectHubWhole(const HubSettingsScreen& hub) const
    {
        EXPECT_EQ(cutTexts(), std::vector<std::string>()) << "hub";
        for (const FittedCaption* number : hub.hubView()->meterNumberLabels()) {
            EXPECT_EQ(number->text(), number->caption()) << "a meter's number shortened";
            EXPECT_GE(QFontInfo(number->font()).pixelSize(), ControlSurfaceScreen::readableTitlePixels)
                << "meter " << number->caption().toStdString();
        }
        const std::vector<QLabel*>& values = hub.hubView()->statsLabels();
        const std::vector<QLabel*>& names = hub.hubView()->statNameLabels();
        const int apart = 2 * values.front()->fontMetrics().horizontalAdvance(QLatin1Char(' '));
        for (std::size_t first = 0; first + 1 < values.size(); first += 2) {
            EXPECT_GE(names[first + 1]->geometry().left() - values[first]->geometry().right(), apart)
                << values[first]->text().toStdString() << " runs into " << names[first + 1]->text().toStdString();
        }
    }
};

TEST_F(TextsFitTour, EveryScreenAtEveryWindowShape)
{
    DeviceListScreen* list = startWithTheRig(QSize(1024, 768));
    ASSERT_NE(list, nullptr);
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

// A window started short and grown, and the smallest window in one column:
// the hub screen and a mixer's settings take a column as wide as they need,
// and read whole, the hub's last page of three-digit numbers too.
TEST_F(TextsFitTour, AWindowStartedShortShowsTheHubAndAMixersSettingsWhole)
{
    DeviceListScreen* list = startWithTheRig(QSize(1024, 400), HubChannelCount::_128);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] {
        const Session session = workspace->session();
        return !session.hubs.empty() && !session.hubs.front().stats.front().isEmpty();
    }));
    const auto showHub = [&] {
        list->hubSettingsButtonTapped();
        auto* hub = dynamic_cast<HubSettingsScreen*>(primary().topScreen());
        EXPECT_NE(hub, nullptr);
        settle();
        return hub;
    };
    const auto showMixerSettings = [&] {
        list->showSettings(simulator->mixers().front().id);
        settle();
    };

    for (const QString& shape : {QStringLiteral("start-1024x400"), QStringLiteral("grown-1024x768")}) {
        SCOPED_TRACE(shape.toStdString());
        HubSettingsScreen* hub = showHub();
        ASSERT_NE(hub, nullptr);
        snap(QStringLiteral("hub"), shape);
        expectHubWhole(*hub);
        hub->hubView()->setCurrentPage(HubSettingsView::lastPageShown);
        ASSERT_TRUE(waitFor([&] { return !hub->hubView()->metersContainer()->isSliding(); }));
        snap(QStringLiteral("hub"), shape + QStringLiteral("-last-page"));
        expectHubWhole(*hub);
        primary().pop();
        showMixerSettings();
        snap(QStringLiteral("mixer-settings"), shape);
        expectSettingsWhole();
        primary().pop();
        window().resize(1024, 768);
        settle();
    }

    HubSettingsScreen* hub = showHub();
    ASSERT_NE(hub, nullptr);
    ASSERT_NO_FATAL_FAILURE(makeSmallestInOneColumn());
    snap(QStringLiteral("hub"), QStringLiteral("smallest-one-column"));
    expectHubWhole(*hub);
    primary().pop();
    showMixerSettings();
    ASSERT_NO_FATAL_FAILURE(makeSmallestInOneColumn());
    snap(QStringLiteral("mixer-settings"), QStringLiteral("smallest-one-column"));
    expectSettingsWhole();
}

} // namespace
} // namespace kestrow::test

namespace kestrow::test {
namespace {

// The smallest window the program allows with the text pop-up open and no
// mixer, and with a mixer open, in two columns and in one, and the text
// pop-up open over the list then too: every control inside the window and
// every caption readable and clear of the others, the mixer's name as wide as
// a name gets. The window starts short, so the list's column begins narrow.
TEST_F(TextsFitTour, TheSmallestWindowsShowTheMixerAndTheTextPopUpWhole)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram(QSize(1024, 400));
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    auto* list = dynamic_cast<DeviceListScreen*>(primary().screens().front());
    ASSERT_NE(list, nullptr);
    SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
    ASSERT_NE(surface, nullptr);
    const auto openTextPopUp = [&] {
        list->textMessageButtonTapped();
        QPointer<TextMessagePopup> popUp = list->textMessagePopup();
        EXPECT_TRUE(popUp && waitFor([&] { return !popUp->transition(); }));
        return popUp;
    };
    {
        SCOPED_TRACE("no mixer open");
        QPointer<TextMessagePopup> popUp = openTextPopUp();
        ASSERT_TRUE(popUp);
        ASSERT_NO_FATAL_FAILURE(makeSmallest(false));
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(window().width()).arg(window().height()).toStdString());
        snap(QStringLiteral("device-list"), QStringLiteral("smallest-window-text-pop-up-no-mixer"));
        expectTextPopUpWhole(*popUp);
        popUp->closeTextMessagePopUp();
        ASSERT_TRUE(waitFor([&] { return !popUp; }));
    }

    const std::uint16_t id = simulator->mixers().front().id;
    surface->showMixer(*workspace->session().mixer(id));
    splitView()->showDetailScreen(detail);
    // As wide a name as a mixer holds.
    Mixer renamed = *workspace->session().mixer(id);
    renamed.name = QString(int(MixerCommandPackets::mixerNameCapacity), QLatin1Char('W'));
    coordinator->mixerNameChanged(renamed);
    ASSERT_TRUE(waitFor([&] { return surface->windowTitle() == renamed.name; }));
    {
        SCOPED_TRACE("two columns");
        ASSERT_NO_FATAL_FAILURE(makeSmallest(false));
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(window().width()).arg(window().height()).toStdString());
        snap(QStringLiteral("control-surface"), QStringLiteral("smallest-window"));
        expectSurfaceWhole(*surface);

        QPointer<TextMessagePopup> popUp = openTextPopUp();
        ASSERT_TRUE(popUp);
        ASSERT_NO_FATAL_FAILURE(makeSmallest(false));
        snap(QStringLiteral("device-list"), QStringLiteral("smallest-window-text-pop-up"));
        expectTextPopUpWhole(*popUp);
        expectSurfaceWhole(*surface);
        popUp->closeTextMessagePopUp();
        ASSERT_TRUE(waitFor([&] { return !popUp; }));
    }
    {
        SCOPED_TRACE("one column");
        window().resize(window().width(), window().width() + 200);
        ASSERT_TRUE(waitFor([&] { return splitView()->isCollapsed(); }));
        splitView()->showDetailScreen(detail);
        ASSERT_NO_FATAL_FAILURE(makeSmallest(true));
        ASSERT_TRUE(splitView()->isSecondaryColumnVisible());
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(window().width()).arg(window().height()).toStdString());
        snap(QStringLiteral("control-surface"), QStringLiteral("smallest-one-column"));
        expectSurfaceWhole(*surface);

        // Back to the list, whose text pop-up is written and sent from the keys.
        QTest::mouseClick(detail->navigationBar()->backButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return splitView()->isPrimaryColumnVisible(); }));
        QPointer<TextMessagePopup> popUp = openTextPopUp();
        ASSERT_TRUE(popUp);
        ASSERT_NO_FATAL_FAILURE(makeSmallest(true));
        snap(QStringLiteral("device-list"), QStringLiteral("smallest-one-column-text-pop-up"));
        expectTextPopUpWhole(*popUp);

        // The refusal after a first line that wrapped two letters in cannot
        // be sent: the pop-up says why, and grows to say it.
        TextMessageEdit& field = *popUp->textView();
        const auto sendFromTheKeys = [&] {
            QTest::keyClick(&field, Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(popUp->sendButton()->hasFocus());
            QTest::keyClick(popUp->sendButton(), Qt::Key_Return);
        };
        QTest::keyClicks(&field, QStringLiteral("a bcdefghijklm"));
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&field, QString(13, QLatin1Char(' ')) + QLatin1Char('x'));
        const int fieldHeight = field.height();
        ASSERT_NO_FATAL_FAILURE(sendFromTheKeys());
        ASSERT_FALSE(popUp->notSentText().isEmpty());
        EXPECT_EQ(field.height(), fieldHeight) << "the field gave its room to why Send sent nothing";
        ASSERT_NO_FATAL_FAILURE(makeSmallest(true));
        snap(QStringLiteral("device-list"), QStringLiteral("smallest-one-column-text-not-sent"));
        expectTextPopUpWhole(*popUp);
        const auto* notSent = popUp->findChild<QLabel*>(QStringLiteral("notSent"));
        ASSERT_NE(notSent, nullptr);
        expectInside(*notSent, "why Send sent nothing");
        EXPECT_LE(notSent->heightForWidth(notSent->width()), notSent->height()) << "why Send sent nothing, cut";

        field.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&field, QStringLiteral("Hi"));
        ASSERT_NO_FATAL_FAILURE(sendFromTheKeys());
        EXPECT_TRUE(waitFor([&] { return !popUp; }));
    }
}

// A window in one column with a mixer open, made shorter step by step, far
// below square, down to the least the surface lets it be: it keeps its one
// column with the mixer, whole, and its width, never jumping into two columns
// and wider for them. Made wider, past its height, it shows both columns.
TEST_F(TextsFitTour, AWindowInOneColumnMadeShorterKeepsItsOneColumn)
{
    constexpr int width = 703;
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram(QSize(width, 900));
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
    ASSERT_NE(surface, nullptr);
    surface->showMixer(*workspace->session().mixer(simulator->mixers().front().id));
    splitView()->showDetailScreen(detail);
    ASSERT_TRUE(splitView()->isCollapsed());

    for (int height = 900;; height -= 25) {
        window().resize(width, height);
        settleLayouts();
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(window().width()).arg(window().height()).toStdString());
        ASSERT_TRUE(splitView()->isCollapsed());
        ASSERT_EQ(window().width(), width);
        ASSERT_TRUE(splitView()->isSecondaryColumnVisible() && !splitView()->isPrimaryColumnVisible());
        if (window().height() > height)
            break; // the least the surface lets the window be
    }
    ASSERT_LT(window().height(), width) << "the surface keeps the window square or taller in one column";
    settle();
    snap(QStringLiteral("control-surface"), QStringLiteral("one-column-made-shorter"));
    expectSurfaceWhole(*surface);

    window().resize(window().width() + 100, window().height());
    settleLayouts();
    EXPECT_FALSE(splitView()->isCollapsed());
    EXPECT_TRUE(splitView()->isPrimaryColumnVisible() && splitView()->isSecondaryColumnVisible());
}

} // namespace
} // namespace kestrow::test
