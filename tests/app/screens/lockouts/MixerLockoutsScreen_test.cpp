/*
 * Clicks the switches of the lockouts screen and follows each change to a simulated mixer and
 * back. A click sends an action byte, the simulator changes its lock bits, and about a second
 * later the screen asks the mixer what it holds; the answer updates the session and the switches.
 * The tests compare whole packets as well as the state at both ends. Two mixers are simulated, so
 * that commands or reports going to the wrong one show up. SetUp waits until the start-up traffic
 * is over and clears the record, so the counts cover only what a test does.
 */
#include "screens/lockouts/MixerLockoutsScreen.h"

#include "support/PacketBytes.h"
#include "support/ScreenFixture.h"
#include "widgets/ToggleSwitch.h"

#include <algorithm>

namespace kestrow::test {
namespace {

constexpr std::uint16_t shownMixer = 0x0101;
constexpr std::uint16_t otherMixer = 0x0102;
// Travels as an action byte like the locks, so action() builds this packet too.
constexpr std::uint8_t informationRequest = 0x2E;

// A set-parameter packet of one action byte to the shown mixer.
Packet action(std::uint8_t value)
{
    // The first two bytes spell out shownMixer, so the two have to be changed together.
    return bytes({0x01, 0x01,  // device id 0x0101
                  0x68,        // set parameter
                  0x2C,        // ACTIONBYTE
                  value},
                 48);
}

class LockoutsScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        startSimulator(SimulatorConfig::standard(HubChannelCount::_16, 2));
        // Only the screen asks the mixers for their versions from here on: none
        // goes silent, and both have answered the requests of their first levels.
        timing.neverSilent();
        startSystem();
        // Requests still under way from start-up would otherwise land among the packets a test
        // counts.
        ASSERT_TRUE(waitFor([&] { return allMixersHeard() && versionsKnown() && hubNamesAsked(); }));
        screen = host(new MixerLockoutsScreen(*coordinator));
        screen->showMixer(*workspace->session().mixer(shownMixer));
        QCoreApplication::processEvents();
        // Comes last, so that whatever showing the mixer sent is dropped as well.
        simulator->clearReceivedPackets();
    }

    bool versionsKnown() const
    {
        const Session session = workspace->session();
        const std::vector<SimulatedMixer> mixers = simulator->mixers();
        return std::all_of(mixers.begin(), mixers.end(), [&](const SimulatedMixer& simulated) {
            // Null while the session does not know the mixer yet, which counts as not ready and
            // keeps the wait going.
            const Mixer* mixer = session.mixer(simulated.id);
            return mixer && mixer->firmware && mixer->bootloaderFirmware;
        });
    }

    std::size_t sent(const Packet& packet) const
    {
        const std::vector<Packet> taken = commands();
        // Compares every byte, so a packet to another mixer or with another action is not counted.
        return std::size_t(std::count(taken.begin(), taken.end(), packet));
    }

    MixerLockoutsScreen* screen = nullptr;
};

// One row of the screen with the bit it controls. Just one of the two sets is filled, because a
// lock lives in one byte or the other.
struct LockoutCase {
    int row;
    MixerLockout::Set1 set1;   // empty when the bit is in the second byte
    MixerLockout::Set2 set2;
    std::uint8_t lock;
    std::uint8_t unlock;
};

// Each unlock code is its lock code plus one. The codes do not follow the rows: the presets in
// rows 4 to 7 use 0x3F to 0x46, while the knobs in rows 8 and 9 use 0x3B to 0x3E.
const LockoutCase lockoutCases[] = {
    {0, MixerLockout::Set1::panButton, {}, 0x33, 0x34},
    {1, MixerLockout::Set1::auxButton, {}, 0x35, 0x36},
    {2, MixerLockout::Set1::presetButton, {}, 0x37, 0x38},
    {3, MixerLockout::Set1::intercomButton, {}, 0x39, 0x3A},
    {4, {}, MixerLockout::Set2::preset1, 0x3F, 0x40},
    {5, {}, MixerLockout::Set2::preset2, 0x41, 0x42},
    {6, {}, MixerLockout::Set2::preset3, 0x43, 0x44},
    {7, {}, MixerLockout::Set2::preset4, 0x45, 0x46},
    {8, MixerLockout::Set1::channelKnobs, {}, 0x3B, 0x3C},
    {9, MixerLockout::Set1::masterKnob, {}, 0x3D, 0x3E},
    {10, {}, MixerLockout::Set2::advancedFunctions, 0x47, 0x48},
};

bool hasLock(const MixerLockout& lockout, const LockoutCase& lockoutCase)
{
    // Relies on contains() holding for an empty set, so the unused half does not decide: for row 4
    // only preset1 in the second byte matters. The last condition keeps a case with both halves
    // empty from counting as locked.
    return lockout.set1.contains(lockoutCase.set1) && lockout.set2.contains(lockoutCase.set2)
        && (!lockoutCase.set1.isEmpty() || !lockoutCase.set2.isEmpty());
}

TEST_F(LockoutsScreenTest, EachSwitchLocksAndUnlocksItsBitOnTheMixer)
{
    for (const LockoutCase& lockoutCase : lockoutCases) {
        SCOPED_TRACE(lockoutCase.row);
        ToggleSwitch* toggle = screen->lockoutSwitch(lockoutCase.row);
        ASSERT_FALSE(toggle->isOn());

        click(toggle);
        // Each change goes out twice. No code occurs in two rows, so the count starts at 0 for
        // each click although the record is not cleared between rows.
        ASSERT_TRUE(waitFor([&] { return sent(action(lockoutCase.lock)) == 2; }));
        ASSERT_TRUE(waitFor([&] { return hasLock(simulator->mixer(shownMixer)->lockout, lockoutCase); }));
        // The mixer's answer a second later confirms it.
        ASSERT_TRUE(waitFor([&] {
            return hasLock(workspace->session().mixer(shownMixer)->lockout, lockoutCase) && toggle->isOn();
        }));
        // Longer than the second before the screen asks, so the mixer's answer is in by now and
        // would have turned the switch back if it disagreed.
        QTest::qWait(1300);
        ASSERT_TRUE(toggle->isOn());

        click(toggle);
        ASSERT_TRUE(waitFor([&] { return sent(action(lockoutCase.unlock)) == 2; }));
        ASSERT_TRUE(waitFor([&] { return !hasLock(simulator->mixer(shownMixer)->lockout, lockoutCase); }));
        QTest::qWait(1300);
        ASSERT_TRUE(waitFor([&] { return !hasLock(workspace->session().mixer(shownMixer)->lockout, lockoutCase); }));
        EXPECT_FALSE(toggle->isOn());
    }
    // Only the shown mixer was told anything.
    for (const Packet& packet : commands())
        EXPECT_FALSE(packet[0] == 0x01 && packet[1] == 0x02);
}

TEST_F(LockoutsScreenTest, AskTheMixerWhatItHoldsASecondAfterAChange)
{
    // Taken before the click, so the measured delay covers all of it. The limit of 950 ms leaves
    // 50 ms for a timer that fires a little early.
    const auto clicked = std::chrono::steady_clock::now();
    click(screen->lockoutSwitch(4));
    const auto requests = [&] {
        std::vector<ReceivedPacket> found;
        // Reads the simulator's own record instead of commands(), because the arrival time is
        // needed along with the bytes.
        for (const ReceivedPacket& received : simulator->receivedPackets())
            if (received.bytes == action(informationRequest))
                found.push_back(received);
        return found;
    };
    ASSERT_TRUE(waitFor([&] { return requests().size() >= 2; }));
    EXPECT_GE(requests().front().at - clicked, std::chrono::milliseconds(950));
    EXPECT_EQ(sent(action(0x3F)), 2u);
}

TEST_F(LockoutsScreenTest, FollowsTheMixersReportsAndIgnoresOtherMixers)
{
    // Locked at the mixer's own panel: the answer to the next change's request brings it.
    simulator->updateMixer(shownMixer, [](SimulatedMixer& mixer) {
        mixer.lockout.set1.insert(MixerLockout::Set1::panButton);
        mixer.lockout.set2.insert(MixerLockout::Set2::preset3);
    });
    // Row 2 is clicked only to set off the request; rows 0 and 6 were never touched on the screen
    // and can turn on only through the answer.
    click(screen->lockoutSwitch(2));
    ASSERT_TRUE(waitFor([&] { return screen->lockoutSwitch(0)->isOn() && screen->lockoutSwitch(6)->isOn(); }));
    EXPECT_TRUE(screen->lockoutSwitch(2)->isOn());

    // Another mixer's change reaches the session but not this screen.
    auto* other = new MixerLockoutsScreen(*coordinator, window.get());
    other->showMixer(*workspace->session().mixer(otherMixer));
    QCoreApplication::processEvents();
    click(other->lockoutSwitch(1));
    // Waits until the session holds the other mixer's lock; checking the first screen earlier
    // would prove nothing.
    ASSERT_TRUE(waitFor([&] {
        return workspace->session().mixer(otherMixer)->lockout.set1.contains(MixerLockout::Set1::auxButton);
    }));
    QTest::qWait(100);
    EXPECT_FALSE(screen->lockoutSwitch(1)->isOn());

    simulator->updateMixer(shownMixer, [](SimulatedMixer& mixer) { mixer.lockout.set1.remove(MixerLockout::Set1::panButton); });
    // The second click on row 2 unlocks it and sets off another request. The answer clears row 0,
    // while row 6 stays on because the mixer still holds that lock.
    click(screen->lockoutSwitch(2));
    ASSERT_TRUE(waitFor([&] { return !screen->lockoutSwitch(0)->isOn(); }));
    EXPECT_TRUE(screen->lockoutSwitch(6)->isOn());
    EXPECT_FALSE(screen->lockoutSwitch(2)->isOn());
}

TEST_F(LockoutsScreenTest, WithoutAMixerASwitchChangesNothingAndSendsNothing)
{
    // showMixer is not called, so this screen has no mixer to send to.
    auto* empty = new MixerLockoutsScreen(*coordinator, window.get());
    const Session before = workspace->session();
    empty->lockoutSwitch(0)->click();
    // Gives a wrongly queued command time to arrive before the record is found empty.
    QTest::qWait(200);
    EXPECT_EQ(empty->model(), MixerLockoutsModel{});
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(workspace->session().mixer(shownMixer)->lockout, before.mixer(shownMixer)->lockout);
}

TEST_F(LockoutsScreenTest, ATitleNamesTheMixer)
{
    EXPECT_EQ(screen->windowTitle(), workspace->session().mixer(shownMixer)->name + QStringLiteral(" Lockouts"));
}

} // namespace
} // namespace kestrow::test
