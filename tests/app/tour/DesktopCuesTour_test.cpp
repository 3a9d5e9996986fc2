/*
 * Drives the running program against a simulated two-mixer network at 1366 x 768, checks what is
 * drawn and keeps pictures of it. Each test starts the simulator, then the program, and waits
 * until the mixers are heard before touching a screen. The first test goes from the device list to
 * the settings and back, measuring button ink by colour and switching the connection state on the
 * way. The second opens the role chooser, then shows a mixer on the surface and focuses one of its
 * knobs.
 */
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/ServerClientStatusView.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "shell/NavigationBar.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "shell/WifiUnreachableView.h"
#include "support/TourFixture.h"

#include <QPushButton>

namespace kestrow::test {
namespace {

// Where `ink` paints in `picture`.
template <typename Ink>
QRect inkBounds(const QImage& picture, Ink ink)
{
    // Starts as a null rectangle, which a union ignores, so the first matching pixel sets the
    // bounds; with no match the result stays null, with width and height 0.
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (ink(picture.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The limits take in slightly blended greens such as (60, 180, 60) but leave out white, whose red
// and blue are 255.
bool green(const QColor& c) { return c.green() > 120 && c.red() < 100 && c.blue() < 100; }

// What a desktop user reads the program by at 1366 x 768: the way back from a
// pushed screen, the bar without a network, the role chooser's arrow and a
// knob focused by a click. Run again on a screen of ratio 2.
class DesktopCuesTour : public Tour {
protected:
    DeviceListScreen* deviceList() const
    {
        return qobject_cast<DeviceListScreen*>(splitView()->primaryNavigationController()->screens().front());
    }
};

TEST_F(DesktopCuesTour, BackButtonAndTheBarWithoutANetwork)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram(QSize(1366, 768));
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    DeviceListScreen& list = *deviceList();
    QPushButton& settings = *list.settingsButton();
    // Taken before the click, which pushes another screen over the list this button belongs to.
    const QImage settingsPicture = settings.grab().toImage();
    QTest::mouseClick(&settings, Qt::LeftButton);
    NavigationController& stack = *splitView()->primaryNavigationController();
    ASSERT_TRUE(waitFor([&] { return stack.topScreen() != &list; }));
    BackButton& back = *stack.navigationBar()->backButton();
    ASSERT_TRUE(back.isVisible());
    QTest::qWait(100);
    snap(QStringLiteral("settings"), QStringLiteral("back"));

    // As tall as the bar's text buttons, its chevron and title as tall as their text.
    EXPECT_EQ(back.height(), settings.height());
    const QRect backInk = inkBounds(back.grab().toImage(), green);
    const QRect settingsInk = inkBounds(settingsPicture, green);
    // The ink is measured in picture pixels, so the allowance of 3 points is scaled: at ratio 2
    // the back button's ink may be 6 pixels shorter.
    const qreal ratio = back.devicePixelRatioF();
    EXPECT_GE(backInk.height(), settingsInk.height() - 3 * ratio);
    EXPECT_GE(backInk.width(), settingsInk.width() / 2);

    QTest::mouseMove(&back, back.rect().center());
    ASSERT_TRUE(waitFor([&] { return back.underMouse(); }));
    snap(QStringLiteral("settings"), QStringLiteral("back-hovered"));

    // No network: the bars turn red and the marks stand out in their halo.
    splitView()->reachabilityChanged(ReachabilityMonitor::Connection::none);
    // The state is handed to the split view directly, so the machine's real network plays no part.
    auto* icon = qobject_cast<WifiUnreachableView*>(stack.navigationBar()->titleView());
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return stack.navigationBar()->backgroundColor() == QColor(Qt::red) && icon->wifiUnreachableOpacity() > 0.95;
    }));
    snap(QStringLiteral("settings"), QStringLiteral("no-network"));
    splitView()->reachabilityChanged(ReachabilityMonitor::Connection::localNetwork);

    QTest::mouseClick(&back, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stack.topScreen() == &list; }));
}

TEST_F(DesktopCuesTour, RoleChooserArrowAndAFocusedKnob)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram(QSize(1366, 768));
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    DeviceListScreen& list = *deviceList();
    QTest::mouseClick(list.serverClientStatusView(), Qt::LeftButton);
    ServerClientSelectionPopup& chooser = list.serverClientSelection();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    snap(QStringLiteral("device-list"), QStringLiteral("role-arrow"), {&chooser});
    chooser.hide();

    SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
    ASSERT_NE(surface, nullptr);
    // Dereferencing the mixer relies on the wait above for all mixers to be heard.
    surface->showMixer(*workspace->session().mixer(simulator->mixers().front().id));
    splitView()->showDetailScreen(detail);
    QTest::qWait(400);
    ChannelKnobCell& knob = surface->channelKnob(5);
    // Focus is set without a mouse event, so no press or drag reaches the knob.
    knob.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(knob.hasFocus());
    // An exact comparison: a scale of 0.99 keeps the wait going, so the picture shows the knob at
    // full size.
    ASSERT_TRUE(waitFor([&] { return knob.scale() == 1.0; }));
    snap(QStringLiteral("control-surface"), QStringLiteral("focused-knob"));
}

} // namespace
} // namespace kestrow::test
