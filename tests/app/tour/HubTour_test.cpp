#include "screens/channelnames/InputChannelsTable.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/HubAndSourcesView.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/lockouts/MixerLockoutsScreen.h"
#include "screens/mixersettings/MixerSettingsScreen.h"
#include "shell/PrimaryNavigationController.h"
#include "support/TourFixture.h"
#include "widgets/ToggleSwitch.h"

#include <QLineEdit>
#include <QPushButton>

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

} // namespace
} // namespace kestrow::test
