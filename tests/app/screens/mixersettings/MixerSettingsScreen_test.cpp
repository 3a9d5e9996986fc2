/*
 * Drives the mixer settings screen as a user would, by clicking switches and moving the brightness
 * slider, with a simulator standing in for the mixers. The fixture waits until start-up traffic
 * has been answered, shows one mixer and empties the simulator's record, so each test counts
 * packets from zero. Tests then compare up to three places that must agree: the packets received,
 * the state in the simulator or session, and what the widgets show. Sending is asynchronous, so
 * expected packets are waited for before the results that depend on them are read.
 */
#include "screens/mixersettings/MixerSettingsScreen.h"

#include "support/PacketBytes.h"
#include "support/ScreenFixture.h"
#include "widgets/ToggleSwitch.h"

#include <QLabel>
#include <QSlider>

#include <algorithm>

namespace kestrow::test {
namespace {

constexpr std::uint16_t shownMixer = 0x0101;

// The id bytes are fixed to shownMixer, so a packet for another mixer never equals one built here.
Packet parameter(std::uint8_t parameter, std::uint8_t value)
{
    return bytes({0x01, 0x01,  // device id 0x0101
                  0x68,        // set parameter
                  parameter, value},
                 48);
}

// The value is a number space of its own: action(0x2D) carries 0x2D as its value and is not the
// brightness parameter 0x2D.
Packet action(std::uint8_t value)
{
    return parameter(0x2C, value);   // ACTIONBYTE
}

Packet brightness(std::uint8_t level)
{
    return parameter(0x2D, level);   // BRIGHTNESSBYTE
}

class SettingsScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        startSimulator(rigWithAnOldMixer());
        startSystem();
        ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
        // GroupSyncNeedsFirmwareFive shows this second mixer and expects its switches disabled, so
        // its version must be known by then.
        ASSERT_TRUE(waitFor([&] { return workspace->session().mixer(oldMixer)->firmware.has_value(); }));
        ASSERT_TRUE(waitFor([&] { return hubNamesAsked(); }));
        screen = host(new MixerSettingsScreen(*coordinator));
        show(shownMixer);
        // Has to come last: commands caused by start-up or by showing the mixer would otherwise be
        // counted in the tests.
        simulator->clearReceivedPackets();
    }

    // The id must already be in the session, since the lookup is dereferenced unchecked.
    void show(std::uint16_t id)
    {
        screen->showMixer(*workspace->session().mixer(id));
        QCoreApplication::processEvents();
    }

    // Compares whole packets, so the device id and the filling up to 48 must match too.
    std::size_t sent(const Packet& packet) const
    {
        const std::vector<Packet> taken = commands();
        return std::size_t(std::count(taken.begin(), taken.end(), packet));
    }

    // Keeps the order of commands(), so front() and back() are the first and last level of a drag.
    std::vector<std::uint8_t> brightnessSent() const
    {
        std::vector<std::uint8_t> levels;
        for (const Packet& packet : commands())
            if (packet[2] == 0x68 && packet[3] == 0x2D)
                levels.push_back(packet[4]);
        return levels;
    }

    // Leaves the slider held down, which lets a test look at the state in mid-drag; release() ends
    // it.
    void drag(const std::vector<int>& positions)
    {
        QSlider* slider = screen->brightnessSlider();
        slider->setSliderDown(true);
        for (int position : positions)
            slider->setSliderPosition(position);
    }

    void release() { screen->brightnessSlider()->setSliderDown(false); }

    MixerSettingsScreen* screen = nullptr;
};

TEST_F(SettingsScreenTest, SwitchesSendTheirActionTwice)
{
    struct Case {
        const char* name;
        ToggleSwitch* (MixerSettingsScreen::*control)() const;
        std::uint8_t enable;
        std::uint8_t disable;
    };
    const Case cases[] = {
        {"intercom", &MixerSettingsScreen::intercomSwitch, 0x2A, 0x2B},
        {"master sync", &MixerSettingsScreen::masterVolumeSyncSwitch, 0x5C, 0x5D},
        {"aux sync", &MixerSettingsScreen::auxVolumeSyncSwitch, 0x5E, 0x5F},
    };
    for (const Case& switchCase : cases) {
        SCOPED_TRACE(switchCase.name);
        ToggleSwitch* toggle = (screen->*switchCase.control)();
        // The target is the opposite of the present state, so the case holds whichever way the
        // simulator starts. An intercom that is on gives false here, and 0x2B is expected.
        const bool on = !toggle->isOn();
        click(toggle);
        EXPECT_TRUE(waitFor([&] { return sent(action(on ? switchCase.enable : switchCase.disable)) == 2; }));
        EXPECT_EQ(toggle->isOn(), on);
    }
}

TEST_F(SettingsScreenTest, TheFootswitchFollowsTheIntercomFunction)
{
    using Page2 = Mixer::State::Page2;
    // Each step waits for the mixer's answer, so no report of an older state is on its way.
    const auto intercomSettles = [&](bool on) {
        // Once all three agree, the comma expression waits another 1300 ms and checks the
        // footswitch again, so a late report that flips it back fails the step. If they never
        // agree, && skips that wait.
        return waitFor([&] {
            return simulator->mixer(shownMixer)->state.page2.contains(Page2::intercomFunctionEnabled) == on
                && screen->model().intercomEnabled == on && screen->footswitchSwitch()->isEnabled() == on;
        }) && (QTest::qWait(1300), screen->footswitchSwitch()->isEnabled() == on);
    };
    if (!screen->intercomSwitch()->isOn())
        click(screen->intercomSwitch());
    ASSERT_TRUE(intercomSettles(true));
    // Remembered because the footswitch must show off while the intercom is disabled, then return
    // to this choice when it is enabled again.
    const bool footswitchOn = !screen->footswitchSwitch()->isOn();
    click(screen->footswitchSwitch());
    EXPECT_TRUE(waitFor([&] { return sent(action(footswitchOn ? 0x2C : 0x2D)) == 2; }));

    click(screen->intercomSwitch());
    ASSERT_TRUE(intercomSettles(false));
    EXPECT_FALSE(screen->footswitchSwitch()->isOn());
    click(screen->intercomSwitch());
    ASSERT_TRUE(intercomSettles(true));
    EXPECT_EQ(screen->footswitchSwitch()->isOn(), footswitchOn);
}

// Position 500 of 1000 is 0.5 * 255 = 127.5, cut to 127. Going back, 127 / 255 * 1000 rounds to
// 498, so the released slider moves slightly from where it was dropped.
TEST_F(SettingsScreenTest, HalfBrightnessIsByte127AndIsSavedOnRelease)
{
    drag({500});
    ASSERT_TRUE(waitFor([&] { return sent(brightness(127)) >= 1; }));
    EXPECT_EQ(sent(action(0x32)), 0u);   // nothing saved while dragging

    release();
    ASSERT_TRUE(waitFor([&] { return sent(action(0x32)) == 2; }));   // SAVE_BRIGHTNESS_LEVEL
    const std::vector<std::uint8_t> levels = brightnessSent();
    EXPECT_EQ(levels.back(), 127);
    ASSERT_TRUE(waitFor([&] { return simulator->mixer(shownMixer)->brightness == 127; }));
    // The slider settles on the byte's step.
    EXPECT_EQ(screen->brightnessSlider()->value(), qRound(127.0 / 255.0 * MixerSettingsScreen::brightnessSteps));
    EXPECT_EQ(workspace->session().mixer(shownMixer)->brightnessLevel, 127);

    // The top of the range must reach the full byte, 255.
    drag({1000});
    release();
    ASSERT_TRUE(waitFor([&] { return sent(brightness(255)) >= 1; }));
}

// Thirty positions, 20 ms apart, run from 100 to 100 + 29 * 20 = 680. At most seven levels may go
// out, so moves between ticks have to be dropped. The ends are cut, not rounded: 25.5 gives 25 and
// 173.4 gives 173.
TEST_F(SettingsScreenTest, ADragIsSentAtItsStartThenEveryTickAndAtItsEnd)
{
    QSlider* slider = screen->brightnessSlider();
    slider->setSliderDown(true);
    for (int step = 0; step < 30; ++step) {
        slider->setSliderPosition(100 + step * 20);
        QTest::qWait(20);
    }
    release();
    // The save follows the release, so waiting for it keeps the levels from being read in
    // mid-drag.
    ASSERT_TRUE(waitFor([&] { return sent(action(0x32)) == 2; }));
    const std::vector<std::uint8_t> levels = brightnessSent();
    // About 600 ms of dragging: the first value, a few ticks, the final value.
    ASSERT_GE(levels.size(), 2u);
    EXPECT_LE(levels.size(), 7u);
    EXPECT_EQ(levels.front(), std::uint8_t(0.1 * 255));
    EXPECT_EQ(levels.back(), std::uint8_t(0.68 * 255));
}

TEST_F(SettingsScreenTest, GroupSyncNeedsFirmwareFive)
{
    EXPECT_TRUE(screen->masterVolumeSyncSwitch()->isEnabled());
    EXPECT_TRUE(screen->auxVolumeSyncSwitch()->isEnabled());
    show(oldMixer);
    EXPECT_FALSE(screen->masterVolumeSyncSwitch()->isEnabled());
    EXPECT_FALSE(screen->auxVolumeSyncSwitch()->isEnabled());
}

TEST_F(SettingsScreenTest, ShowsTheVersionsAndTitle)
{
    const Mixer mixer = *workspace->session().mixer(shownMixer);
    EXPECT_EQ(screen->windowTitle(), mixer.name + QStringLiteral(" Settings"));
    ASSERT_TRUE(mixer.firmware);
    EXPECT_EQ(screen->firmwareLabel()->text(),
              QStringLiteral("Firmware:\tv%1.%2").arg(mixer.firmware->major).arg(mixer.firmware->minor));
    // Only the prefix is checked, as SetUp does not wait for the bootloader's version.
    EXPECT_TRUE(screen->bootloaderLabel()->text().startsWith(QStringLiteral("Bootloader:\tv")));
}

// A busy bootloader answers 0.0: the row shows that answer, and the mixer is
// asked again until it tells its version.
TEST_F(SettingsScreenTest, ABusyBootloaderShowsItsAnswerUntilItIsFree)
{
    ASSERT_TRUE(waitFor([&] { return screen->bootloaderLabel()->text() == QStringLiteral("Bootloader:\tv2.24"); }));
    simulator->updateMixer(shownMixer, [](SimulatedMixer& mixer) { mixer.bootloaderFirmware.reset(); });
    coordinator->hardwareController()->send(0x2C, 0x2E, shownMixer, 1);   // the mixer's information, asked
    EXPECT_TRUE(waitFor([&] { return screen->bootloaderLabel()->text() == QStringLiteral("Bootloader:\tv0.0"); }));

    // The test sends no second request, so the new version can appear only if the program asks
    // again by itself; hence the longer limit.
    simulator->updateMixer(shownMixer, [](SimulatedMixer& mixer) { mixer.bootloaderFirmware = Firmware{2, 24}; });
    EXPECT_TRUE(waitFor([&] { return screen->bootloaderLabel()->text() == QStringLiteral("Bootloader:\tv2.24"); },
                        std::chrono::seconds(10)));
}

// The rename goes through the coordinator, not the screen. A settings change that wrote back a
// mixer copied earlier would undo it.
TEST_F(SettingsScreenTest, ARenameArrivingMeanwhileSurvivesASettingsChange)
{
    Mixer renamed = *workspace->session().mixer(shownMixer);
    renamed.name = QStringLiteral("Drums");
    coordinator->mixerNameChanged(renamed);
    ASSERT_EQ(workspace->session().mixer(shownMixer)->name, QStringLiteral("Drums"));

    click(screen->masterVolumeSyncSwitch());
    // Which of the two actions goes out depends on the switch's starting state, so the counts are
    // added: 2 + 0 or 0 + 2.
    ASSERT_TRUE(waitFor([&] { return sent(action(0x5C)) + sent(action(0x5D)) == 2; }));
    EXPECT_EQ(workspace->session().mixer(shownMixer)->name, QStringLiteral("Drums"));
    EXPECT_EQ(MixerSettingsModel::from(*workspace->session().mixer(shownMixer)).masterVolGroupSync,
              screen->masterVolumeSyncSwitch()->isOn());
}

// Uses a second screen on which showMixer() is never called. The 300 ms wait gives a delayed
// brightness send time to show up before the record is checked.
TEST_F(SettingsScreenTest, WithoutAMixerNothingChangesOrIsSent)
{
    auto* empty = new MixerSettingsScreen(*coordinator, window.get());
    empty->intercomSwitch()->click();
    empty->brightnessSlider()->setSliderDown(true);
    empty->brightnessSlider()->setSliderPosition(700);
    empty->brightnessSlider()->setSliderDown(false);
    QTest::qWait(300);
    EXPECT_EQ(empty->model(), MixerSettingsModel{});
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(empty->openLockouts(), nullptr);
}

} // namespace
} // namespace kestrow::test
