#include "screens/surface/ChannelKnobCell.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/PresetLightsCell.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/DisplayModeButton.h"
#include "shell/NavigationBar.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "support/TourFixture.h"

#include <QMenu>
#include <QToolButton>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The control surface's stops: a mixer opened the way the device list opens
// it, regular, wide and in an upright window, a knob in the middle of a drag,
// the preset sheet and the save confirmation.
class ControlSurfaceTour : public Tour {
protected:
    ControlSurfaceScreen& openFirstMixer(QSize size)
    {
        startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
        startProgram(size);
        EXPECT_TRUE(waitFor([&] { return allMixersHeard(); }));
        SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
        auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
        EXPECT_NE(surface, nullptr);
        surface->showMixer(*workspace->session().mixer(simulator->mixers().front().id));
        splitView()->showDetailScreen(detail);
        settle();
        return *surface;
    }

    // The length of the lit and unlit lights' strip as drawn, in points, along
    // whichever side it stands.
    static double shownStripLength(ControlSurfaceScreen& surface)
    {
        PresetLightsCell& lights = surface.presetLights();
        const QImage picture = lights.grab().toImage();
        QRect ink;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) > 128 && qGray(picture.pixel(x, y)) > 60)
                    ink |= QRect(x, y, 1, 1);
        return std::max(ink.width(), ink.height()) / picture.devicePixelRatio();
    }

    // Lets the diff land and the knobs glide to their levels.
    static void settle() { QTest::qWait(400); }

    static void trigger(const QString& text)
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                menu->close();
                return;
            }
        }
        FAIL() << "no menu entry " << text.toStdString();
    }
};

// A mixer opened after another is drawn whole: a knob without a source has no
// title, whatever the mixer shown before had there.
TEST_F(Tour, AMixerOpenedAfterAnotherShowsOnlyItsOwnTitles)
{
    SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 3);
    config.mixers[1].mix.knobs[4].source = SimulatedKnobSource::none();
    const SimulatedSubmix drums{QStringLiteral("Drums"), {{4, 0xA0, 0x40, 0xFF}, {5, 0x90, 0xC0, 0xFF}}};
    for (std::size_t knob = 0; knob < config.mixers[2].mix.knobs.size(); ++knob)
        config.mixers[2].mix.knobs[knob].source =
            knob == 0 ? SimulatedKnobSource::submixOf(drums) : SimulatedKnobSource::none();
    const std::uint16_t full = config.mixers[0].id;
    const std::uint16_t missingFifth = config.mixers[1].id;
    const std::uint16_t onlySubmix = config.mixers[2].id;
    startSimulator(config);
    startProgram();
    const auto heard = [&](std::uint16_t id) { return *workspace->session().mixer(id); };
    ASSERT_TRUE(waitFor([&] {
        return allMixersHeard() && heard(full).mix.channels[4].source && !heard(missingFifth).mix.channels[4].source
               && heard(onlySubmix).mix.channels[0].source && workspace->session().submix(drums.hash());
    }));
    SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
    ASSERT_NE(surface, nullptr);
    splitView()->showDetailScreen(detail);
    const auto open = [&](std::uint16_t id) {
        surface->showMixer(heard(id));
        QTest::qWait(400);
    };
    const auto titles = [&] {
        std::vector<QString> shown;
        for (int knob = 0; knob < 16; ++knob)
            shown.push_back(surface->channelLabel(knob).title());
        return shown;
    };

    open(full);
    const QString fifth = titles()[4];
    ASSERT_FALSE(fifth.isEmpty());
    open(missingFifth);
    EXPECT_EQ(titles()[4], QString());
    EXPECT_FALSE(surface->channelKnob(4).isActive());
    open(full);
    EXPECT_EQ(titles()[4], fifth);
    open(missingFifth);
    EXPECT_EQ(titles()[4], QString());

    open(onlySubmix);
    std::vector<QString> expected(16);
    expected[0] = workspace->session().submix(drums.hash())->slotName();
    EXPECT_EQ(titles(), expected);
    snap(QStringLiteral("control-surface"), QStringLiteral("after-another-empty-knobs"));
}

// In a 5:4 window the room beside the list is tall enough that the regular
// style gives the largest knobs; across the whole width the wide one does.
TEST_F(ControlSurfaceTour, RegularBesideTheDeviceListWithAKnobMidDrag)
{
    ControlSurfaceScreen& surface = openFirstMixer(QSize(1280, 1024));
    EXPECT_EQ(surface.layoutStyle(), ControlSurfaceLayoutStyle::regular);
    snap(QStringLiteral("control-surface"), QStringLiteral("regular"));

    ChannelKnobCell& knob = surface.channelKnob(5);
    const QPoint centre = knob.rect().center();
    QTest::mousePress(&knob, Qt::LeftButton, {}, centre);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(&knob, centre - QPoint(0, 8 * step));
    QTest::qWait(150);
    snap(QStringLiteral("control-surface"), QStringLiteral("knob-mid-drag"));
    QTest::mouseRelease(&knob, Qt::LeftButton, {}, centre - QPoint(0, 64));
}

TEST_F(ControlSurfaceTour, PresetSheetAndSaveConfirmation)
{
    ControlSurfaceScreen& surface = openFirstMixer(QSize(1180, 820));
    QTest::mouseClick(&surface.button(MixerButton::ButtonType::preset), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    ASSERT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
    // The sheet stands out from the black surface: its face and its edge.
    const QImage sheet = QApplication::activePopupWidget()->grab().toImage();
    EXPECT_NE(sheet.pixelColor(sheet.width() / 2, sheet.height() - 3).rgb(), QColor(Qt::black).rgb());
    EXPECT_NE(sheet.pixelColor(0, sheet.height() / 2).rgb(), QColor(Qt::black).rgb());
    snap(QStringLiteral("control-surface"), QStringLiteral("preset-menu"), {QApplication::activePopupWidget()});
    trigger(QStringLiteral("Save"));
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    trigger(QStringLiteral("Save Preset 1"));
    QTest::qWait(400);
    snap(QStringLiteral("control-surface"), QStringLiteral("save-confirmation"));
}

// The display-mode button beside the back button closes the list's column:
// the surface has the window's width and lies wide; pressed again, the list
// is back.
TEST_F(ControlSurfaceTour, WideFromTheDisplayModeButton)
{
    ControlSurfaceScreen& surface = openFirstMixer(QSize(1280, 1024));
    NavigationBar& bar = *splitView()->secondaryNavigationController()->navigationBar();
    DisplayModeButton* button = splitView()->displayModeButtonItem();
    ASSERT_EQ(bar.leadingItem(), button);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(surface.layoutStyle(), ControlSurfaceLayoutStyle::regular);

    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_FALSE(splitView()->isPrimaryColumnVisible());
    EXPECT_EQ(surface.width(), window().width());
    EXPECT_EQ(surface.layoutStyle(), ControlSurfaceLayoutStyle::wide);
    // The bar's buttons stand in its bottom corners, clear of the display-mode button.
    EXPECT_EQ(surface.renameMixerButton()->geometry().topLeft(), QPoint(8, bar.height() - 12 - 32));
    EXPECT_EQ(surface.saveMixButton()->geometry().topRight(), QPoint(bar.width() - 9, bar.height() - 12 - 32));
    EXPECT_FALSE(surface.renameMixerButton()->geometry().intersects(button->geometry()));
    snap(QStringLiteral("control-surface"), QStringLiteral("wide"));

    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_TRUE(splitView()->isPrimaryColumnVisible());
    EXPECT_EQ(surface.layoutStyle(), ControlSurfaceLayoutStyle::regular);
}

// A window taller than wide has one column: the opened mixer takes the whole
// window, and its back button returns to the list.
TEST_F(ControlSurfaceTour, OneColumnInAnUprightWindow)
{
    ControlSurfaceScreen& surface = openFirstMixer(QSize(660, 900));
    EXPECT_FALSE(splitView()->isPrimaryColumnVisible());
    EXPECT_EQ(surface.width(), window().width());
    EXPECT_FALSE(splitView()->displayModeButtonItem()->isVisible());
    QAbstractButton* back = splitView()->secondaryNavigationController()->navigationBar()->backButton();
    ASSERT_TRUE(back->isVisible());
    snap(QStringLiteral("control-surface"), QStringLiteral("upright"));

    QTest::mouseClick(back, Qt::LeftButton);
    settle();
    EXPECT_TRUE(splitView()->isPrimaryColumnVisible());
    EXPECT_FALSE(splitView()->isSecondaryColumnVisible());
    EXPECT_EQ(splitView()->primaryNavigationController()->width(), window().width());

    // Turned wider than tall, both columns show again.
    window().resize(1180, 820);
    settle();
    EXPECT_TRUE(splitView()->isPrimaryColumnVisible());
    EXPECT_TRUE(splitView()->isSecondaryColumnVisible());
    EXPECT_FALSE(back->isVisible());
}

// Windows of common shapes, beside the device list: the knobs never shrink
// as the window grows either way, and the surface fills its room one way or
// the other.
TEST_F(ControlSurfaceTour, KnobsGrowWithTheWindow)
{
    struct Shape {
        QSize size;
        bool pictured;
    };
    const Shape shapes[] = {{{1024, 768}, false}, {{1366, 768}, true}, {{1920, 1080}, false}, {{2560, 1080}, true},
                            {{1600, 560}, false}, {{1920, 700}, false}, {{700, 1000}, true}};
    ControlSurfaceScreen& surface = openFirstMixer(shapes[0].size);
    std::vector<std::pair<QSize, int>> sides;
    std::vector<std::pair<double, int>> lightStrips;   // the strip's length and PRESET's side
    for (const Shape& shape : shapes) {
        window().resize(shape.size);
        settle();
        // Taller than wide, the one column shows the list: the mixer is opened again over it.
        if (!surface.isVisible()) {
            splitView()->showDetailScreen(splitView()->secondaryNavigationController());
            settle();
        }
        ASSERT_TRUE(surface.isVisible());
        const QString name = QStringLiteral("%1x%2").arg(shape.size.width()).arg(shape.size.height());
        SCOPED_TRACE(name.toStdString());
        QRect drawn = surface.masterKnob().geometry();
        for (int i = 0; i < ControlSurfaceFrames::channelKnobCount; ++i)
            drawn |= surface.channelKnob(i).geometry();
        for (const auto type : {MixerButton::ButtonType::pan, MixerButton::ButtonType::aux,
                                MixerButton::ButtonType::preset, MixerButton::ButtonType::intercom})
            drawn |= surface.button(type).geometry();
        EXPECT_TRUE(surface.rect().contains(drawn));
        EXPECT_TRUE(drawn.width() >= 0.85 * surface.width() || drawn.height() >= 0.85 * surface.height())
            << drawn.width() << " x " << drawn.height() << " in " << surface.width() << " x " << surface.height();
        sides.emplace_back(shape.size, surface.channelKnob(0).width());
        if (shape.pictured)
            snap(QStringLiteral("control-surface"), name);
        if (shape.size == QSize(1366, 768) || shape.size == QSize(2560, 1080))
            lightStrips.push_back({shownStripLength(surface), surface.button(MixerButton::ButtonType::preset).width()});
    }
    // From 1366 x 768 to 2560 x 1080 the preset lights grow with the PRESET button.
    ASSERT_EQ(lightStrips.size(), 2u);
    const auto& [smallStrip, smallPreset] = lightStrips[0];
    const auto& [largeStrip, largePreset] = lightStrips[1];
    EXPECT_GT(largePreset, smallPreset);
    EXPECT_NEAR(largeStrip / largePreset, smallStrip / smallPreset, 0.05 * smallStrip / smallPreset);
    for (const auto& [smaller, smallerSide] : sides) {
        for (const auto& [larger, largerSide] : sides) {
            if (smaller.width() <= larger.width() && smaller.height() <= larger.height()) {
                EXPECT_LE(smallerSide, largerSide) << smaller.width() << "x" << smaller.height() << " against "
                                                   << larger.width() << "x" << larger.height();
            }
        }
    }
}

} // namespace
} // namespace kestrow::test
