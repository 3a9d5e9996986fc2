#include "screens/surface/ControlSurfaceScreen.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "support/TourFixture.h"

#include <QMenu>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The control surface's stops: a mixer opened the way the device list opens
// it, in each style, a knob in the middle of a drag, the preset sheet and the
// save confirmation.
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
        splitView()->showDetailViewController(detail);
        settle();
        return *surface;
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

TEST_F(ControlSurfaceTour, RegularBesideTheDeviceListWithAKnobMidDrag)
{
    ControlSurfaceScreen& surface = openFirstMixer(QSize(1180, 820));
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
    snap(QStringLiteral("control-surface"), QStringLiteral("preset-menu"), {QApplication::activePopupWidget()});
    trigger(QStringLiteral("Save"));
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    trigger(QStringLiteral("Save Preset 1"));
    QTest::qWait(400);
    snap(QStringLiteral("control-surface"), QStringLiteral("save-confirmation"));
}

// The list's column closed: the surface has the window's width and lies wide.
TEST_F(ControlSurfaceTour, WideAcrossTheWindow)
{
    ControlSurfaceScreen& surface = openFirstMixer(QSize(1180, 620));
    splitView()->primaryNavigationController()->hide();
    settle();
    EXPECT_EQ(surface.layoutStyle(), ControlSurfaceLayoutStyle::wide);
    snap(QStringLiteral("control-surface"), QStringLiteral("wide"));
}

// An upright window leaves the surface a narrow column: two columns of knobs.
TEST_F(ControlSurfaceTour, TallInANarrowUprightColumn)
{
    ControlSurfaceScreen& surface = openFirstMixer(QSize(660, 900));
    EXPECT_EQ(surface.layoutStyle(), ControlSurfaceLayoutStyle::tall);
    snap(QStringLiteral("control-surface"), QStringLiteral("tall"));
}

} // namespace
} // namespace kestrow::test
