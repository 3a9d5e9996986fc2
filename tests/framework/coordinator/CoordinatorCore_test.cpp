/*
 * Tests the coordinator's own machinery: change signals, settings, the user-interaction flag,
 * gesture coalescing, the periodic connection watch and firmware installation. Tests build a
 * coordinator, act on it and read the fixture's logs. Those of the watch lay out a session of
 * devices with chosen response times, start a fast watch and let it tick a few times. Silence is
 * made by dating records back or moving the fixture's clock, so no test waits out a real limit of
 * several seconds.
 */
#include "CoordinatorFixture.h"

#include "model/MixerActionBytes.h"
#include "model/MixerPacketParameters.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The response time is in seconds on the fixture's clock, so now - 7 describes a mixer silent for
// seven seconds.
Mixer mixerHeard(std::uint16_t id, double lastResponseTime,
                 HardwareConnection connection = HardwareConnection::connected)
{
    return Mixer(QStringLiteral("M%1").arg(id), MixerType::KestrowMixer, id, Mix(), 0, lastResponseTime, connection);
}

// Position and id are separate: the watch announces a hub by id, so the one at position 0 with id
// 9 appears as "hub 9".
Hub hubHeard(std::uint8_t position, std::uint16_t id, double lastResponseTime)
{
    Hub hub;
    hub.positionInHubChain = position;
    hub.id = id;
    hub.channelCount = Hub::ChannelCount::_32;
    hub.lastResponseTime = lastResponseTime;
    hub.setConnection(HardwareConnection::connected);
    return hub;
}

HardwareConnection connectionOf(const Session& session, std::uint16_t mixerID)
{
    // The mixer must be in the session, as the lookup result is dereferenced unchecked.
    return session.mixer(mixerID)->connection();
}

// MARK: Notifications

TEST_F(CoordinatorTest, EachChangeIsOneSignalCarryingWhatChanged)
{
    makeCoordinator();
    coordinator->notify(MixerUpdated{300});
    coordinator->notify(HubUpdated{2});
    coordinator->notify(InputChannelUpdated{64});
    // The log writes ids in decimal, and 0x1234 is 4660.
    coordinator->notify(SubmixUpdated{0x1234});
    coordinator->notify(DeviceRoleChanged{PeerRole::server()});
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"mixer 300", "hub 2", "channel 64", "submix 4660",
                                                           "role server"}));
}

TEST_F(CoordinatorTest, SignalsReachTheGuiThreadWithTheirUserInfo)
{
    makeCoordinator();
    QObject receiver;
    std::optional<SubmixUpdated> received;
    // The signal is emitted on the poster's thread. The queued connection runs the lambda on the
    // receiver's thread, so the optional is written on the same thread that reads it.
    QObject::connect(coordinator.get(), &Coordinator::submixChanged, &receiver,
                     [&](SubmixUpdated change) { received = change; }, Qt::QueuedConnection);
    std::unique_ptr<QThread> poster(QThread::create([&] { coordinator->notify(SubmixUpdated{0xBEEF}); }));
    poster->start();
    ASSERT_TRUE(waitFor([&] { return received.has_value(); }));
    // The signal can arrive while the poster is still winding down, and a QThread must not be
    // destroyed while it runs.
    poster->wait();
    EXPECT_EQ(received->slotID, 0xBEEF);
}

TEST(DataChangeTypeTest, NotificationTextsAndKeysAreTheSystemsOwn)
{
    // The string form of the check compares characters; a plain equality check would compare two
    // pointers.
    EXPECT_STREQ(MixerUpdated::notificationName, "mixerDataChanged");
    EXPECT_STREQ(MixerUpdated::userInfoKey, "id");
    EXPECT_STREQ(HubUpdated::notificationName, "hubDataChanged");
    EXPECT_STREQ(HubUpdated::userInfoKey, "id");
    EXPECT_STREQ(InputChannelUpdated::notificationName, "inputChannelChanged");
    EXPECT_STREQ(InputChannelUpdated::userInfoKey, "channelNumber");
    EXPECT_STREQ(SubmixUpdated::notificationName, "subimxChanged");
    EXPECT_STREQ(SubmixUpdated::userInfoKey, "slotID");
    EXPECT_STREQ(DeviceRoleChanged::notificationName, "deviceRoleChnaged");
    EXPECT_STREQ(DeviceRoleChanged::userInfoKey, "state");
}

TEST_F(CoordinatorTest, AnnouncingASessionChangeIsABrokenInvariant)
{
    // The threadsafe style runs the test afresh in a new process instead of continuing from a bare
    // fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    makeCoordinator();
    EXPECT_DEATH(coordinator->notify(SessionUpdated{QStringLiteral("x")}), "ChangeType not yet implemented!");
}

// MARK: Settings

// The application's idle timer as the coordinator switches it.
class IdleTimerLog final : public PlatformHost, public EventLog {
public:
    void setIdleTimerDisabled(bool disabled) override { add(disabled ? "stay awake" : "may dim"); }
};

TEST_F(CoordinatorTest, LoadedSettingsHandTheKeepAwakeSwitchToTheApplication)
{
    makeCoordinator();
    IdleTimerLog application;
    coordinator->setPlatformHost(&application);
    // The first entry comes from the settings the coordinator loads by itself. Waiting for it here
    // fixes the order of the two entries checked below.
    ASSERT_TRUE(waitFor([&] { return !application.empty(); }));
    EXPECT_EQ(application.events(), std::vector<std::string>{"stay awake"});

    AppSettingsModel dims;
    dims.keepScreenFromDimming = false;
    coordinator->didLoadGlobalSettings(dims);
    EXPECT_EQ(application.events(), (std::vector<std::string>{"stay awake", "may dim"}));
    // The host is a local that ends before the fixture's coordinator, so the pointer is taken back
    // first.
    coordinator->setPlatformHost(nullptr);
}

// MARK: User-interaction flag

TEST_F(CoordinatorTest, InteractionFlagFallsBackOnePeriodAfterItWasLastSet)
{
    CoordinatorTiming timing = quietTiming();
    timing.userInteractionReset = 300ms;
    makeCoordinator(timing);

    const auto started = std::chrono::steady_clock::now();
    coordinator->setUserInteractionDebounceActive(true);
    waitFor([] { return false; }, 150ms);
    coordinator->setUserInteractionDebounceActive(true);   // postpones the reset
    ASSERT_TRUE(waitFor([&] { return !coordinator->userInteractionDebounceActive(); }, 5s));
    // The second setting comes after at least 150 ms and starts a full period of 300 ms, hence 450
    // ms in all. Without the postponement the flag would fall at about 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 450ms);
}

TEST_F(CoordinatorTest, ClearingTheInteractionFlagByHandArmsNothing)
{
    CoordinatorTiming timing = quietTiming();
    timing.userInteractionReset = 50ms;
    makeCoordinator(timing);
    // Looks the reset up by its identifier, which shows whether it is armed without waiting for it
    // to run.
    const auto resetArmed = [&] {
        return coordinator->pendingWork().isPending(QString::fromLatin1(Coordinator::userInteractionResetWork));
    };
    coordinator->setUserInteractionDebounceActive(false);
    EXPECT_FALSE(coordinator->userInteractionDebounceActive());
    EXPECT_FALSE(resetArmed());

    // Setting it is what arms the reset, under that identifier.
    coordinator->setUserInteractionDebounceActive(true);
    EXPECT_TRUE(resetArmed());
}

// MARK: Coalescer

TEST_F(CoordinatorTest, GestureRunsFirstAtOnceThenOnlyTheLatestEachPeriodAndTheFinalAtOnce)
{
    makeCoordinator();
    EventLog runs;
    // Labels each run with the thread it ran on: the application's own thread counts as the
    // caller, any other as the timer. The name is captured by value because the closure is kept
    // and run after step() has returned.
    const auto step = [&](std::string name) { return [&runs, name] { runs.add(name + (QThread::currentThread() == QCoreApplication::instance()->thread() ? "@caller" : "@timer")); }; };

    coordinator->userInterfaceContinuousUpdate(false, step("first"), 150ms);
    EXPECT_EQ(runs.events(), std::vector<std::string>{"first@caller"});
    // This step is replaced by the next within the same period, so "second" must not appear in the
    // log.
    coordinator->userInterfaceContinuousUpdate(false, step("second"), 150ms);
    coordinator->userInterfaceContinuousUpdate(false, step("third"), 150ms);
    ASSERT_TRUE(waitFor([&] { return runs.events().size() >= 2; }));
    EXPECT_EQ(runs.events()[1], "third@timer");
    // The latest step repeats while the control rests.
    ASSERT_TRUE(waitFor([&] { return runs.events().size() >= 3; }));
    EXPECT_EQ(runs.events()[2], "third@timer");

    coordinator->userInterfaceContinuousUpdate(true, step("final"));
    // The final step ends the gesture before the call returns, so this copy of the log must
    // already be complete.
    const auto afterFinal = runs.events();
    EXPECT_EQ(afterFinal.back(), "final@caller");
    // Covers more than two periods of 150 ms, long enough for a surviving timer to add an entry.
    waitFor([] { return false; }, 400ms);
    EXPECT_EQ(runs.events(), afterFinal);   // the timer is gone
}

TEST_F(CoordinatorTest, FinalCallWithoutAGestureJustRuns)
{
    makeCoordinator();
    int runs = 0;
    coordinator->userInterfaceContinuousUpdate(true, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

// MARK: Connection watch

class ConnectionWatchTest : public CoordinatorTest {
protected:
    void startWatch()
    {
        CoordinatorTiming timing;
        timing.connectionWatchPeriod = 10ms;
        makeCoordinator(timing);   // the workspace without a store populates at once
    }

    // Each tick logs one decision about periodic saving, so the length of that log counts the
    // ticks. Clearing it starts the count again.
    bool waitForTicks(std::size_t count) { return waitFor([&] { return autoSave.events().size() >= count; }); }
};

TEST_F(ConnectionWatchTest, MixerSilentForMoreThanSixSecondsIsMarkedDisconnectedAndAnnounced)
{
    Session s;
    // The limit must be exceeded, not just reached: 6.0 seconds of silence stays connected and 6.1
    // does not. The third mixer is far past it but already disconnected, so there is no change to
    // announce.
    s.mixers = {mixerHeard(1, now - 6.0), mixerHeard(2, now - 6.1), mixerHeard(3, now - 60, HardwareConnection::disconnected)};
    setSession(s);
    startWatch();

    ASSERT_TRUE(waitFor([&] { return announced.contains("mixer 2"); }));
    // Further ticks give a repeated or unwanted announcement time to appear before the log is
    // compared.
    waitForTicks(3);
    EXPECT_EQ(connectionOf(session(), 1), HardwareConnection::connected);      // exactly at the limit
    EXPECT_EQ(connectionOf(session(), 2), HardwareConnection::disconnected);
    // Announced once, and the mixer already disconnected never.
    EXPECT_EQ(announced.events(), std::vector<std::string>{"mixer 2"});
}

// A peer's record dated ahead of this copy's clock, far or a day, still goes
// silent here once this copy stops hearing the mixer.
TEST_F(ConnectionWatchTest, APeersRecordDatedAheadGoesSilentLikeAnyOther)
{
    Session s;
    s.mixers = {mixerHeard(2, now - 60, HardwareConnection::disconnected)};
    setSession(s);
    startWatch();
    // The records are dated absurdly far and one day (86,400 seconds) ahead. Mixer 2 is known but
    // disconnected, so its record must also bring it back.
    coordinator->receivedMixers({mixerHeard(1, 1e300), mixerHeard(2, now + 86'400), mixerHeard(3, now + 86'400)});
    ASSERT_EQ(connectionOf(session(), 2), HardwareConnection::connected);
    // Response times are held to this copy's clock on arrival. Left at 1e300, mixer 1 could not
    // become silent however far the clock moved.
    for (const Mixer& mixer : session().mixers)
        EXPECT_LE(mixer.lastResponseTime, now.load()) << mixer.id;

    // With the records dated no later than the old clock, seven seconds more puts all three past
    // the limit of six.
    now = now + 7.0;
    EXPECT_TRUE(waitFor([&] {
        return connectionOf(session(), 1) == HardwareConnection::disconnected
            && connectionOf(session(), 2) == HardwareConnection::disconnected
            && connectionOf(session(), 3) == HardwareConnection::disconnected;
    }));
}

TEST_F(ConnectionWatchTest, UnderSlowSubscriptionMixersHaveTwentySixSecondsAndHubsStillSix)
{
    link.setHeartbeatType(LevelsRequestResponseType::slowSubscription);
    Session s;
    // The silences lie on both sides of the limits: 20 and 26.5 seconds around 26 for mixers, 6.5
    // and 5 around 6 for hubs.
    s.mixers = {mixerHeard(1, now - 20), mixerHeard(2, now - 26.5)};
    s.hubs[0] = hubHeard(0, 9, now - 6.5);
    s.hubs[1] = hubHeard(1, 10, now - 5);
    setSession(s);
    startWatch();

    ASSERT_TRUE(waitFor([&] { return announced.contains("mixer 2") && announced.contains("hub 9"); }));
    waitForTicks(3);
    EXPECT_EQ(connectionOf(session(), 1), HardwareConnection::connected);
    EXPECT_EQ(session().hubs[0].connection(), HardwareConnection::disconnected);
    EXPECT_EQ(session().hubs[1].connection(), HardwareConnection::connected);
    EXPECT_FALSE(announced.contains("hub 10"));
}

// A client runs no heartbeat of its own, yet hears the answers to the
// server's: mixers that can all subscribe answer it at each renewal only.
TEST_F(ConnectionWatchTest, OnACopyThatDoesNotPollTheLimitFollowsWhatTheMixersCanDo)
{
    struct Case {
        const char* name;
        Firmware slowest;
        double silentFor;
        HardwareConnection expected;
    };
    // The firmware varied here belongs to the other mixer; the quiet one has 5.30 throughout. With
    // 5.24 beside it, 20 seconds of silence is allowed. With 5.23 the short limit holds for both,
    // and 7 seconds is too long.
    const Case cases[] = {
        {"subscribed, quiet between renewals", Firmware{5, 24}, 20, HardwareConnection::connected},
        {"subscribed, past the longer limit", Firmware{5, 24}, 26.5, HardwareConnection::disconnected},
        {"polled, past the shorter limit", Firmware{5, 23}, 7, HardwareConnection::disconnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coordinator.reset();
        autoSave.clear();
        link.setPeerState(PeerRole::client(true));
        Mixer quiet = mixerHeard(1, now - c.silentFor);
        quiet.firmware = Firmware{5, 30};
        Mixer other = mixerHeard(2, now - 1);
        other.firmware = c.slowest;
        Session s;
        s.mixers = {quiet, other};
        setSession(s);
        startWatch();
        ASSERT_TRUE(waitForTicks(3));
        EXPECT_EQ(connectionOf(session(), 1), c.expected);
    }
}

TEST_F(ConnectionWatchTest, HubBeyondTheTableIsDisconnectedOnlyInTheWatchsCopy)
{
    Session s;
    // Hub 12 is silent for 10 seconds but gives its position as 7, while the table has two
    // entries. The session has no place for the change, so its hub stays connected and nothing is
    // announced.
    s.hubs = {hubHeard(0, 9, now - 1), hubHeard(7, 12, now - 10)};
    setSession(s);
    startWatch();
    ASSERT_TRUE(waitForTicks(3));
    EXPECT_EQ(session().hubs[1].connection(), HardwareConnection::connected);
    EXPECT_TRUE(announced.events().empty());
}

TEST_F(ConnectionWatchTest, PeriodicSavingFollowsConnectedDevicesAndThePeerRole)
{
    struct Case {
        const char* name;
        bool withDevice;
        std::optional<PeerRole> role;
        const char* expected;
    };
    // Saving needs a connected device, and a client also needs its server. Having no peer link at
    // all does not prevent it.
    const Case cases[] = {
        {"no device, server", false, PeerRole::server(), "off"},
        {"device, server", true, PeerRole::server(), "on"},
        {"device, connected client", true, PeerRole::client(true), "on"},
        {"device, client that lost its server", true, PeerRole::client(false), "off"},
        {"device, no peer link", true, std::nullopt, "on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's watch ticks until its coordinator is gone.
        coordinator.reset();
        autoSave.clear();
        link.setPeerState(c.role);
        Session s;
        if (c.withDevice)
            s.mixers = {mixerHeard(1, now - 1)};
        setSession(s);
        startWatch();
        ASSERT_TRUE(waitForTicks(1));
        // The log was emptied for this case, so its first entry is the new watch's first decision.
        EXPECT_EQ(autoSave.events().front(), c.expected);
    }
}

TEST_F(ConnectionWatchTest, MixerGoingSilentStillCountsAsConnectedForThatTicksSavingDecision)
{
    Session s;
    s.mixers = {mixerHeard(1, now - 7)};
    setSession(s);
    startWatch();
    ASSERT_TRUE(waitForTicks(2));
    // The first tick decides on saving from the state it found and marks the mixer disconnected as
    // well; the second tick finds no connected device and switches saving off.
    EXPECT_EQ(autoSave.events()[0], "on");
    EXPECT_EQ(autoSave.events()[1], "off");
}

TEST_F(ConnectionWatchTest, StoppedHardwareLinkSwitchesSavingOff)
{
    makeCoordinator();
    ASSERT_NE(link.delegate(), nullptr);
    link.delegate()->hardwareCommunicationStopped();
    // The switch is awaited because it need not happen within the call that reports the stop.
    ASSERT_TRUE(waitFor([&] { return autoSave.contains("off"); }));
}

// MARK: Firmware installation

TEST_F(CoordinatorTest, FirmwareInstallSilencesTheLinkAndRestartsItAfterwards)
{
    makeCoordinator();
    coordinator->stateChanged(MixerFirmwareUpdateScreenState::readyToInstall);
    coordinator->stateChanged(MixerFirmwareUpdateScreenState::installing);
    coordinator->stateChanged(MixerFirmwareUpdateScreenState::readyToReboot);
    // The first four entries are the link's start-up. Installing stops the three services in the
    // reverse of their starting order, and readyToReboot starts them again in the original order.
    // readyToInstall adds nothing.
    EXPECT_EQ(link.calls.events(),
              (std::vector<std::string>{"becomeServer", "startScheduler", "startFocusedHeartbeat", "startHeartbeat",
                                        "stopHeartbeat", "stopFocusedHeartbeat", "stopScheduler",
                                        "startScheduler", "startFocusedHeartbeat", "startHeartbeat"}));
    EXPECT_TRUE(packets().empty());
}

TEST_F(CoordinatorTest, RebootingTwiceQueuesFourRebootPackets)
{
    makeCoordinator();
    coordinator->stateChanged(MixerFirmwareUpdateScreenState::rebooting);
    coordinator->stateChanged(MixerFirmwareUpdateScreenState::rebooting);
    Packet reboot(48, 0);
    reboot[0] = 0xFF;   // device id 0xFFFF: every mixer
    reboot[1] = 0xFF;
    reboot[2] = 0x68;   // set parameter
    reboot[3] = Mixer::SendablePacket::Parameters::ACTIONBYTE;
    reboot[4] = Mixer::SendablePacket::ActionBytes::MIXER_REBOOT;
    // Each change to rebooting queues its packet twice, so two changes give four equal packets.
    EXPECT_EQ(packets(), std::vector<Packet>(4, reboot));
}

TEST_F(CoordinatorTest, FirmwareInstallWithoutALinkStillReboots)
{
    makeCoordinator(quietTiming(), false);
    RecordingHandler hardware;
    // With no link to supply the hardware, the handler is set directly, so the reboot still has
    // somewhere to go.
    coordinator->setHardwareController(&hardware);
    coordinator->stateChanged(MixerFirmwareUpdateScreenState::installing);
    coordinator->stateChanged(MixerFirmwareUpdateScreenState::rebooting);
    // Installing sends no packet even when there is no link to silence, so both packets belong to
    // the reboot.
    EXPECT_EQ(hardware.packets().size(), 2u);
}

} // namespace
} // namespace kestrow::test
