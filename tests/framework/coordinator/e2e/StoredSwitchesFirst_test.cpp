// Another program holds the store while the program starts beside the rig:
// nothing is sent until the stored switches and the stored session have been
// read, and then it is done as they say.
#include "support/StoreWriteLock.h"
#include "support/SystemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

class StoredSwitchesTest : public SystemTest {
protected:
    // What the run before stored, without the rig: the switches, and its
    // channels as `change` leaves them.
    template <typename Change>
    void storeWithoutTheRig(const AppSettingsModel& switches, Change change)
    {
        startSystem();
        ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated() && workspace->areGlobalSettingsRead(); }));
        workspace->modifySession(change);
        ASSERT_TRUE(workspace->saveSession());
        workspace->changeGlobalSettings(switches);
        system->store().waitForBackgroundTasks();
    }
};

struct NamesCase {
    bool getNamesFromDevices;
    const char* winner;   // channel 1's name in the session, the hub and the store after the load
};

class NamesAwaitTheStoreTest : public StoredSwitchesTest, public ::testing::WithParamInterface<NamesCase> {
protected:
    // The hub took a block of names from us.
    bool hubTookNames() const
    {
        const std::vector<ReceivedPacket> taken = simulator->receivedPackets();
        return std::any_of(taken.begin(), taken.end(), [](const ReceivedPacket& received) {
            return received.type() == UDPPacket::INPUT_CHANNEL_NAMES_PACKET_TYPE;
        });
    }
};

// The store calls channel 1 "AppKick3", the hub "Kick". Before the switch is
// read the hub is neither asked for its names nor sent ours (the session's
// were the defaults); once it is, off sends the hub ours and on takes the
// hub's, and the store keeps the winner.
TEST_P(NamesAwaitTheStoreTest, TheStoredSwitchDecidesWhoseChannelNamesWin)
{
    AppSettingsModel switches;
    switches.getNamesFromDevices = GetParam().getNamesFromDevices;
    ASSERT_NO_FATAL_FAILURE(storeWithoutTheRig(
        switches, [](Session& session) { session.inputChannels[0].name = QStringLiteral("AppKick3"); }));
    // The one-time pull of an earlier run is done.
    userDefaults->setBool(QString::fromLatin1(Coordinator::handledV53UpdateKey), true);
    stopSystem();

    std::optional<StoreWriteLock> otherProgram(std::in_place, folder);
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    launchSystem();
    ASSERT_TRUE(waitFor([&] { return !system->startup().waitReason().isEmpty(); }, 20s));
    EXPECT_FALSE(waitFor([&] { return hubNamesAsked() || hubTookNames(); }, 1500ms))
        << "the hub was asked for its names, or sent ours, before the stored switch was read";
    otherProgram.reset();

    ASSERT_NO_FATAL_FAILURE(awaitStart());
    ASSERT_TRUE(workspace->areGlobalSettingsRead() && workspace->isSessionPopulated());
    const QString winner = QString::fromLatin1(GetParam().winner);
    EXPECT_TRUE(waitFor([&] {
        const std::vector<SimulatedHub> hubs = simulator->hubs();
        return workspace->session().inputChannels[0].name == winner && !hubs.front().inputNames.empty()
            && hubs.front().inputNames.front() == winner;
    })) << workspace->session().inputChannels[0].name.value_or(QString()).toStdString();
    coordinator->applicationWillTerminate();
    const std::vector<Session> stored = storedSessions();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.front().inputChannels[0].name, winner);
}

INSTANTIATE_TEST_SUITE_P(Switch, NamesAwaitTheStoreTest,
                         ::testing::Values(NamesCase{false, "AppKick3"}, NamesCase{true, "Kick"}),
                         [](const ::testing::TestParamInfo<NamesCase>& info) {
                             return info.param.getNamesFromDevices ? "NamesFromTheHub" : "NamesFromThisCopy";
                         });

struct LinksCase {
    bool syncMixerLinksWithSources;
    std::uint8_t links;   // the mixer's after the load
};

class LinksAwaitTheStoreTest : public StoredSwitchesTest, public ::testing::WithParamInterface<LinksCase> {
protected:
    bool linksSent() const
    {
        const std::vector<Packet> taken = commands();
        return std::any_of(taken.begin(), taken.end(), [](const Packet& packet) {
            return packet[2] == UDPPacket::SET_PARAMETER_PACKET_TYPE && packet[3] == Mixer::SendablePacket::Parameters::LINK;
        });
    }
};

// Behind an old hub a mixer of old firmware keeps stereo links of its own
// (0x3); the store holds channels 1 and 2 as a stereo pair (0x1). Nothing is
// pushed before the switch and the channels are read; then sync on pushes the
// stored links and off leaves the mixer's.
TEST_P(LinksAwaitTheStoreTest, AMixersOwnLinksGiveWayOnlyToTheStoredSwitchAndChannels)
{
    constexpr std::uint8_t mixersOwn = 0x3;
    AppSettingsModel switches;
    switches.syncMixerLinksWithSources = GetParam().syncMixerLinksWithSources;
    ASSERT_NO_FATAL_FAILURE(storeWithoutTheRig(switches, [](Session& session) {
        session.inputChannels[0].mode = ChannelMode::stereo;
        session.inputChannels[1].mode = ChannelMode::stereo;
    }));
    stopSystem();

    std::optional<StoreWriteLock> otherProgram(std::in_place, folder);
    SimulatorConfig rig = SimulatorConfig::standard(HubChannelCount::_16, 1);
    rig.hubs.front().firmware = Firmware{4, 9};
    rig.mixers.front().firmware = Firmware{4, 9};
    rig.mixers.front().mix.links = mixersOwn;
    startSimulator(std::move(rig));
    timing.neverSilent();
    launchSystem();
    ASSERT_TRUE(waitFor([&] { return !system->startup().waitReason().isEmpty(); }, 20s));
    EXPECT_FALSE(waitFor([&] { return linksSent(); }, 1500ms)) << "links pushed on the default switch";
    otherProgram.reset();

    ASSERT_NO_FATAL_FAILURE(awaitStart());
    ASSERT_TRUE(workspace->areGlobalSettingsRead() && workspace->isSessionPopulated());
    if (GetParam().links != mixersOwn)
        EXPECT_TRUE(waitFor([&] { return simulator->mixers().front().mix.links == GetParam().links; }));
    else
        EXPECT_FALSE(waitFor([&] { return linksSent(); }, 1500ms)) << "links pushed though the stored switch is off";
    EXPECT_EQ(simulator->mixers().front().mix.links, GetParam().links);
}

INSTANTIATE_TEST_SUITE_P(Switch, LinksAwaitTheStoreTest,
                         ::testing::Values(LinksCase{true, 0x1}, LinksCase{false, 0x3}),
                         [](const ::testing::TestParamInfo<LinksCase>& info) {
                             return info.param.syncMixerLinksWithSources ? "Synced" : "MixersOwn";
                         });

} // namespace
} // namespace kestrow::test
