#include "screens/channelnames/InputChannelsTable.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/HubAndSourcesView.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/lockouts/MixerLockoutsScreen.h"
#include "screens/mixersettings/MixerSettingsScreen.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/BackButton.h"
#include "shell/NavigationBar.h"
#include "support/TourFixture.h"
#include "widgets/ToggleSwitch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace kestrow::test {
namespace {

// The hub screen with its channel names, then a mixer's settings and lockouts,
// opened from the device list: its hub button and a row's Settings.
TEST_F(Tour, HubScreenAndMixerSettings)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_16, 2, Firmware{5, 24}, 2));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return allMixersHeard() && workspace->totalNumOfInputChannels() == 32; }));
    NavigationController* stack = splitView()->primaryNavigationController();

    auto* list = static_cast<DeviceListScreen*>(stack->screens().front());
    QTest::mouseClick(list->hubSettingsView()->hubSettingsButton(), Qt::LeftButton);
    auto* hub = qobject_cast<HubSettingsScreen*>(stack->topScreen());
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(waitFor([&] { return hub->identifyButton()->isVisible(); }));
    QTest::qWait(600);
    snap(QStringLiteral("hub"), QStringLiteral("first-page"));

    QTest::mouseClick(hub->hubView()->nextButton(), Qt::LeftButton);
    QTest::qWait(700);
    snap(QStringLiteral("hub"), QStringLiteral("second-hub"));

    InputChannelsTable* names = hub->inputChannelsTable();
    ASSERT_TRUE(waitFor([&] { return names->rowCount() == 32 && names->cellForRow(0); }));
    QLineEdit* first = names->cellForRow(0)->nameField();
    first->setFocus();
    first->clear();
    QTest::keyClicks(first, QStringLiteral("KICK IN"));
    QTest::keyClick(first, Qt::Key_Return);
    QTest::mouseClick(names->cellForRow(2)->modeToggleSwitch(), Qt::LeftButton);
    QTest::qWait(400);
    snap(QStringLiteral("channel-names"), QStringLiteral("named-and-linked"));

    // The second hub's first pair, linked, still linked once that hub has
    // reported its links several times.
    names->scrollToChannel(16);
    QTest::mouseClick(names->cellForRow(16)->modeToggleSwitch(), Qt::LeftButton);
    QTest::qWait(1500);
    EXPECT_EQ(workspace->session().inputChannels[16].mode, ChannelMode::stereo);
    EXPECT_EQ(workspace->session().inputChannels[18].mode, ChannelMode::mono);
    snap(QStringLiteral("channel-names"), QStringLiteral("second-hub-linked"));

    stack->pop();
    list->showSettings(0x0101);
    auto* settings = qobject_cast<MixerSettingsScreen*>(stack->topScreen());
    ASSERT_NE(settings, nullptr);
    QTest::qWait(400);
    snap(QStringLiteral("mixer-settings"), QStringLiteral("opened"));

    MixerLockoutsScreen* lockouts = settings->openLockouts();
    ASSERT_NE(lockouts, nullptr);
    QTest::mouseClick(lockouts->lockoutSwitch(0), Qt::LeftButton);
    QTest::mouseClick(lockouts->lockoutSwitch(6), Qt::LeftButton);
    QTest::qWait(400);
    snap(QStringLiteral("lockouts"), QStringLiteral("pan-and-preset-3-locked"));
}

// A mixer's settings from the device list: the brightness slider stands out
// of its dark row, a white knob over a track lit up to it in the switches'
// green; in the lockouts the bar leads back to the settings under their
// whole title.
TEST_F(Tour, TheBrightnessSliderAndTheLockoutsWayBackShow)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    NavigationController* stack = splitView()->primaryNavigationController();
    auto* list = static_cast<DeviceListScreen*>(stack->screens().front());
    list->showSettings(0x0101);
    auto* settings = qobject_cast<MixerSettingsScreen*>(stack->topScreen());
    ASSERT_NE(settings, nullptr);
    QSlider* slider = settings->brightnessSlider();
    ASSERT_TRUE(waitFor([&] { return slider->isVisible() && slider->value() > 0; }));
    QTest::qWait(300);
    snap(QStringLiteral("mixer-settings"), QStringLiteral("brightness-slider"));
    const QImage picture = slider->grab().toImage();
    const qreal area = picture.devicePixelRatio() * picture.devicePixelRatio();
    int light = 0;
    int green = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor ink = picture.pixelColor(x, y);
            light += ink.valueF() > 0.85f && ink.hsvSaturationF() < 0.1f;
            green += ink.hsvSaturationF() > 0.5f && ink.valueF() > 0.5f && std::abs(ink.hsvHueF() - 0.37f) < 0.06f;
        }
    // A knob some 20 points across, and a lit track of some length.
    EXPECT_GT(light / area, 250) << "no knob to be seen";
    EXPECT_GT(green / area, 40) << "no lit track to be seen";

    MixerLockoutsScreen* lockouts = settings->openLockouts();
    ASSERT_NE(lockouts, nullptr);
    ASSERT_TRUE(waitFor([&] { return lockouts->isVisible(); }));
    QTest::qWait(300);
    snap(QStringLiteral("lockouts"), QStringLiteral("bar"));
    const BackButton* back = stack->navigationBar()->backButton();
    ASSERT_TRUE(back->isVisible());
    EXPECT_EQ(back->shownTitle(), settings->windowTitle());
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("New Mixer Settings"));
}

} // namespace
} // namespace kestrow::test
