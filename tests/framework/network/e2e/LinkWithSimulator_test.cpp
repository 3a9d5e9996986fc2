#include "HardwareSimulator.h"
#include "support/ForgedIdFlood.h"
#include "support/SubmixAnswers.h"

#include "model/LevelConversion.h"
#include "network/NetworkController.h"
#include "support/BroadcastTest.h"
#include "support/InMemorySessionSource.h"
#include "support/MergingModelDelegate.h"
#include "support/RecordingNetworkControllerDelegate.h"
#include "support/WaitFor.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <thread>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using Response = LevelsRequestResponseType;

constexpr std::uint16_t hubID = 0x0001;

// The whole receiving road over real broadcasts in the private network: the
// network controller, with the platform's reachability watch, against a
// simulated hub and mixers on a port of the test's own. A merging delegate
// stands in for the coordinator, so each record lands in an in-memory session
// that later datagrams are decoded against.
class LinkWithSimulatorTest : public test::BroadcastTest {
protected:
    void TearDown() override
    {
        if (controller) {
            controller->setDelegate(nullptr);
            controller->hardwareFilter().setDelegate(nullptr);
        }
        controller.reset();
        simulator.reset();
    }

    static SimulatorConfig rig(int mixers, Firmware firmware)
    {
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, mixers, firmware);
        config.timing.hubStatusInterval = 100ms;
        config.timing.slowSubscriptionInterval = 100ms;
        config.timing.fastSubscriptionInterval = 50ms;
        return config;
    }

    void startSimulator(SimulatorConfig config)
    {
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        simulator = std::make_unique<HardwareSimulator>(std::move(config));
        ASSERT_TRUE(simulator->start()) << simulator->errorString().toStdString();
    }

    void startLink(NetworkController::Settings settings)
    {
        controller = std::make_unique<NetworkController>(source, std::move(settings));
        controller->setDelegate(&events);
        controller->hardwareFilter().setDelegate(&model);
    }
    void startLink() { startLink(linkSettings()); }
    // With the program's own send pace and heartbeats.
    void startLinkAtTheProgramsPace()
    {
        NetworkController::Settings settings = linkSettings();
        settings.packetSpacing = NetworkRequirement::packetSpacing;
        settings.heartbeatPeriods = HeartbeatPeriods();
        startLink(std::move(settings));
    }
    // Notes in the test's report how long something took since `start`.
    void recordSince(const char* name, std::chrono::steady_clock::time_point start)
    {
        RecordProperty(name, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count()));
    }

    std::optional<Mixer> sessionMixer(std::uint16_t id) const
    {
        const Session session = source.session();
        if (const Mixer* mixer = session.mixer(id))
            return *mixer;
        return std::nullopt;
    }

    // The session's record of the mixer holds what the simulated one plays.
    bool levelsMatch(std::uint16_t id) const
    {
        const auto heard = sessionMixer(id);
        const auto actual = simulator->mixer(id);
        if (!heard || !actual || heard->mix.channels.size() != SimulatedMix::knobCount)
            return false;
        for (std::size_t knob = 0; knob < SimulatedMix::knobCount; ++knob) {
            if (toByteValue(heard->mix.channels[knob].volume.level) != actual->mix.knobs[knob].volume)
                return false;
        }
        return toByteValue(heard->mix.masterVolume.level) == actual->mix.master;
    }

    bool discovered(std::uint16_t id, Firmware firmware) const
    {
        const auto heard = sessionMixer(id);
        return heard && heard->firmware == firmware && heard->connection() == HardwareConnection::connected
            && levelsMatch(id);
    }

    bool hubDiscovered() const
    {
        const Hub hub = source.session().hubs.front();
        return hub.id == hubID && hub.channelCount == HubChannelCount::_32 && hub.firmware == Firmware(5, 3);
    }

    bool namesRead() const
    {
        const Session session = source.session();
        const auto hub = simulator->hub(hubID);
        for (std::size_t channel = 0; channel < hub->inputNames.size(); ++channel) {
            if (session.inputChannels[channel].name.value_or(QString()) != hub->inputNames[channel])
                return false;
        }
        return !hub->inputNames.empty();
    }

    // As the coordinator does once it is the server: ask the hub for its names,
    // again and again when datagrams get lost.
    bool readNames()
    {
        int round = 0;
        return test::waitFor([&] {
            if (round++ % 50 == 0) {
                const Session session = source.session();
                controller->hardwareScheduler().sendToHub(session, session.hubs.front(),
                                                          Hub::SendablePacket::Parameters::HUBSETTINGS,
                                                          Hub::SendablePacket::IdentifyByteType::CHANNEL_NAMES_REQUEST, 1);
            }
            return namesRead();
        }, 15s);
    }

    bool simulatorHeardRequest(std::uint16_t toID, Response response) const
    {
        const auto packets = simulator->receivedPackets();
        return std::any_of(packets.begin(), packets.end(), [&](const ReceivedPacket& packet) {
            return packet.type() == 0x70 && packet.deviceId() == toID && packet.bytes[4] == std::uint8_t(response);
        });
    }

    test::InMemorySessionSource source;
    test::MergingModelDelegate model{&source};
    test::RecordingNetworkControllerDelegate events;
    std::unique_ptr<HardwareSimulator> simulator;
    std::unique_ptr<NetworkController> controller;
};

TEST_F(LinkWithSimulatorTest, FindsTheHubAndMixersReadsNamesAndFollowsLevels)
{
    startSimulator(rig(3, Firmware{5, 10}));
    startLink();

    ASSERT_TRUE(test::waitFor([&] { return events.count("started") == 1; }));
    ASSERT_TRUE(test::waitFor([&] { return hubDiscovered(); }));
    for (std::uint16_t id : {0x0101, 0x0102, 0x0103})
        ASSERT_TRUE(test::waitFor([&] { return discovered(id, Firmware{5, 10}); })) << "mixer " << id;
    EXPECT_EQ(source.session().mixers.size(), 3u);
    ASSERT_TRUE(readNames());

    // A mixer older than 5.24 in the room: everyone is polled every period.
    EXPECT_EQ(controller->heartbeats().heartbeatType(), Response::immediate);
    EXPECT_FALSE(simulator->subscription(0x0101));

    simulator->updateMixer(0x0102, [](SimulatedMixer& mixer) {
        mixer.mix.knobs[3].volume = 0x22;
        mixer.mix.master = 0x10;
    });
    ASSERT_TRUE(test::waitFor([&] { return levelsMatch(0x0102); }));
    EXPECT_EQ(toByteValue(sessionMixer(0x0102)->mix.channels[3].volume.level), 0x22);
}

// Our own names blocks come back to our socket; they must not be stored as the
// hub's names (unnamed channels go out as placeholders).
TEST_F(LinkWithSimulatorTest, OwnNameBlocksAreNotReadBackAsNames)
{
    startSimulator(rig(1, Firmware{5, 10}));
    startLink();
    ASSERT_TRUE(test::waitFor([&] { return hubDiscovered(); }));

    const Session before = source.session();
    controller->hardwareScheduler().sendToHub32ChannelNames(before, before.hubs.front());
    ASSERT_TRUE(test::waitFor([&] {
        const auto packets = simulator->receivedPackets();
        return std::count_if(packets.begin(), packets.end(),
                             [](const ReceivedPacket& packet) { return packet.type() == 0x63; }) >= 4;
    }));
    // The echoes arrived with the last block; give the decoder time to have seen them.
    test::waitFor([] { return false; }, 300ms);
    const Session after = source.session();
    for (std::size_t channel = 0; channel < 32; ++channel)
        EXPECT_EQ(after.inputChannels[channel].name, before.inputChannels[channel].name) << "channel " << channel;
}

TEST_F(LinkWithSimulatorTest, SubscribesWhileEveryMixerIsNewEnough)
{
    Session session;
    session.selectedMixerID = 0x0102;
    source.setSession(session);
    SimulatorConfig config = rig(2, Firmware{5, 24});
    const SimulatedMixer template_ = config.mixers.front();
    startSimulator(std::move(config));
    startLink();

    for (std::uint16_t id : {0x0101, 0x0102})
        ASSERT_TRUE(test::waitFor([&] { return discovered(id, Firmware{5, 24}); })) << "mixer " << id;
    ASSERT_TRUE(test::waitFor([&] {
        return controller->heartbeats().heartbeatType() == Response::slowSubscription
            && simulator->subscription(0x0101) == Response::slowSubscription;
    }));
    // This copy's open mixer is kept on a fast subscription.
    ASSERT_TRUE(test::waitFor([&] { return simulatorHeardRequest(0x0102, Response::fastSubscription); }));

    // Under subscription the mixers report their changes by themselves.
    simulator->updateMixer(0x0101, [](SimulatedMixer& mixer) { mixer.mix.knobs[0].volume = 0x33; });
    ASSERT_TRUE(test::waitFor([&] { return levelsMatch(0x0101); }));

    // A mixer on 5.23 joins: back to polling everyone.
    SimulatedMixer older = template_;
    older.id = 0x0110;
    older.firmware = Firmware{5, 23};
    simulator->addMixer(older);
    ASSERT_TRUE(test::waitFor([&] { return discovered(0x0110, Firmware{5, 23}); }));
    ASSERT_TRUE(test::waitFor([&] { return controller->heartbeats().heartbeatType() == Response::immediate; }));
}

TEST_F(LinkWithSimulatorTest, RebuildsAnUnknownSubmixFromTheMixer)
{
    SimulatorConfig config = rig(1, Firmware{5, 24});
    const SimulatedSubmix drums{QStringLiteral("Drums"), {{4, 0xA0, 0x40, 0xFF}, {5, 0x90, 0xC0, 0xFF}, {9, 0x80, 0x7F, 0x10}}};
    config.mixers.front().mix.knobs[5].source = SimulatedKnobSource::submixOf(drums);
    startSimulator(std::move(config));
    startLink();
    ASSERT_TRUE(test::waitFor([&] { return discovered(0x0101, Firmware{5, 24}); }));

    // As the device list does: ask the mixer what its knobs play.
    controller->hardwareScheduler().sendLevelsRequest(LevelsRequestType::mixChannelAssignments(), Response::immediate,
                                                      0x0101, 2);
    ASSERT_TRUE(test::waitFor([&] {
        const auto mixer = sessionMixer(0x0101);
        const auto& source5 = mixer ? mixer->mix.channels[5].source : std::nullopt;
        return source5 && source5->contentType() == MapsToKnobContentType::submix && source5->slotID() == drums.hash();
    }));

    const Session session = source.session();
    const Submix* rebuilt = session.submix(drums.hash());
    ASSERT_TRUE(rebuilt);
    // The mixer's name bytes are not read back: a rebuilt submix is named after its knob.
    EXPECT_EQ(rebuilt->name, QStringLiteral("Submix 06"));
    ASSERT_EQ(rebuilt->numActiveSlots(), 3);
    EXPECT_EQ(rebuilt->slotList[0]->channel.channelNumber, 4);
    EXPECT_EQ(rebuilt->slotList[1]->volume, 0x90);
    EXPECT_EQ(rebuilt->slotList[2]->width, 0x10);
    const auto& knob0 = session.mixer(0x0101)->mix.channels[0].source;
    ASSERT_TRUE(knob0);
    EXPECT_EQ(knob0->contentType(), MapsToKnobContentType::input);
    EXPECT_EQ(knob0->slotID(), 0);
}

TEST_F(LinkWithSimulatorTest, StoppedLinkIsSilentAndReopensWhenStartedAgain)
{
    startSimulator(rig(2, Firmware{5, 10}));
    startLink();
    for (std::uint16_t id : {0x0101, 0x0102})
        ASSERT_TRUE(test::waitFor([&] { return discovered(id, Firmware{5, 10}); }));

    controller->stopNetworking();
    ASSERT_TRUE(test::waitFor([&] { return events.count("stopped") == 1; }));
    test::waitFor([] { return false; }, 100ms); // datagrams already on their way
    simulator->clearReceivedPackets();
    model.clear();
    test::waitFor([] { return false; }, 500ms);
    EXPECT_TRUE(simulator->receivedPackets().empty()) << "a stopped link sent";
    EXPECT_EQ(model.reportCount(), 0u) << "a stopped link decoded";

    controller->startNetworking();
    ASSERT_TRUE(test::waitFor([&] { return events.count("started") == 2; }));
    ASSERT_TRUE(test::waitFor([&] { return !model.hubs().empty() && model.mixers().size() >= 2; }));
    EXPECT_EQ(events.events(), (std::vector<std::string>{"server", "started", "searching", "stopped", "server", "started"}));
}

// Requests the decoders make for themselves: firmware versions and knob maps,
// submix read-backs.
bool isFollowUp(const ReceivedPacket& packet)
{
    const bool firmwareRequest = packet.type() == 0x68 && packet.bytes.size() > 4 && packet.bytes[3] == 0x2C
        && packet.bytes[4] == 0x2E;
    const bool levelsRequestBeyondTheMix = packet.type() == 0x70 && packet.bytes.back() != 0x00;
    return firmwareRequest || levelsRequestBeyondTheMix;
}

// Forged answers from any host: levels from ids no mixer has and from 200
// more, and 40 knob maps of the real mixer each naming 16 submixes nobody
// holds. The requests they make wait behind what the user sends: a knob turn
// passes at most what is already on its way.
TEST_F(LinkWithSimulatorTest, ForgedAnswersMakeNoFalseMixersAndNeverHoldBackAKnobTurn)
{
    constexpr std::uint16_t mixerID = 0x0101;
    startSimulator(rig(1, Firmware{5, 24}));
    startLink();
    ASSERT_TRUE(test::waitFor([&] { return discovered(mixerID, Firmware{5, 24}); }));

    QUdpSocket forger;
    const auto forge = [&](const test::DatagramBytes& datagram) {
        forger.writeDatagram(datagram.toByteArray(), QHostAddress::Broadcast, port);
    };
    std::vector<std::uint16_t> ids{0x0000, 0xFFFF, hubID};
    for (std::uint16_t id = 0x2000; id < 0x2000 + 200; ++id)
        ids.push_back(id);
    for (const std::uint16_t id : ids)
        forge(test::DatagramBytes(id, 0x73, 65));
    const std::vector<std::uint8_t> allSubmixes(16, 0xFE);
    for (int map = 0; map < 40; ++map) {
        std::vector<std::pair<int, std::uint16_t>> hashes;
        for (int knob = 0; knob < 16; ++knob)
            hashes.emplace_back(knob, static_cast<std::uint16_t>(0x4000 + map * 16 + knob));
        forge(test::knobMap(mixerID, allSubmixes, hashes));
    }
    // The decoders are busy asking: a forged id and the real mixer have been sent requests.
    ASSERT_TRUE(test::waitFor([&] {
        const auto packets = simulator->receivedPackets();
        const auto asked = [&](auto toForged) {
            return std::any_of(packets.begin(), packets.end(), [&](const ReceivedPacket& packet) {
                return isFollowUp(packet) && (packet.deviceId() >= 0x2000) == toForged;
            });
        };
        return asked(true) && asked(false);
    }));

    const std::size_t mark = simulator->receivedPackets().size();
    controller->hardwareScheduler().send(Mixer::SendablePacket::Parameters::CH4VOL, 0x5A, mixerID, 1);
    ASSERT_TRUE(test::waitFor([&] { return simulator->mixer(mixerID)->mix.knobs[3].volume == 0x5A; }, 5s));
    const auto packets = simulator->receivedPackets();
    const auto turn = std::find_if(packets.begin() + static_cast<std::ptrdiff_t>(mark), packets.end(),
                                   [](const ReceivedPacket& packet) {
                                       return packet.type() == 0x68 && packet.bytes[3] == 0x03 && packet.bytes[4] == 0x5A;
                                   });
    ASSERT_NE(turn, packets.end());
    // One on its way when the turn was queued, one more sent while the mark was read.
    EXPECT_LE(std::count_if(packets.begin() + static_cast<std::ptrdiff_t>(mark), turn, isFollowUp), 2);

    const Session session = source.session();
    for (const std::uint16_t id : {std::uint16_t{0x0000}, std::uint16_t{0xFFFF}, hubID})
        EXPECT_FALSE(session.mixer(id)) << "a mixer for id " << id;
    EXPECT_LE(session.mixers.size(), ids.size() - 2);
}

// A flood of ever-new forged ids, with the program's own settings and pace:
// the known mixers stay heard (never silent for longer than two heartbeats,
// and a change on one reaches the session), a mixer plugged in meanwhile is
// asked among them, answers and joins, and no forged id joins the session
// (before, each new id changed the session and the decoder fell behind,
// dropping the real mixers' answers).
TEST_F(LinkWithSimulatorTest, AFloodOfEverNewIdsKeepsTheRigHeardAndANewMixerJoins)
{
    const std::vector<std::uint16_t> knownIDs{0x0101, 0x0102, 0x0103};
    constexpr std::uint16_t newID = 0x0104;
    constexpr Firmware firmware{5, 10}; // answers every heartbeat: no subscription
    startSimulator(rig(static_cast<int>(knownIDs.size()), firmware));
    startLinkAtTheProgramsPace();
    for (const std::uint16_t id : knownIDs)
        ASSERT_TRUE(test::waitFor([&] { return discovered(id, firmware); }, 15s)) << "mixer " << id;

    const test::ForgedIdFlood flood(port, {.perSecond = 2000, .limit = 40000, .repeatAfter = std::nullopt, .answers = false});
    SimulatedMixer plugged;
    plugged.id = newID;
    plugged.firmware = firmware;
    simulator->addMixer(plugged);
    const auto heardWithin = [&](std::uint16_t id, double seconds) {
        const auto mixer = sessionMixer(id);
        return mixer && Mixer::currentEpochTime() - mixer->lastResponseTime < seconds;
    };
    // Five seconds, and on a busy machine until the flood has sent its ten thousand.
    const auto floodStart = std::chrono::steady_clock::now();
    const auto flooding = [&] {
        const auto elapsed = std::chrono::steady_clock::now() - floodStart;
        return elapsed < 5s || (flood.sent() <= 10000 && elapsed < 60s);
    };
    while (flooding()) {
        for (const std::uint16_t id : knownIDs)
            EXPECT_TRUE(heardWithin(id, 2.5)) << "mixer " << id << " went silent under the flood";
        std::this_thread::sleep_for(250ms);
    }
    simulator->updateMixer(knownIDs[0], [](SimulatedMixer& mixer) { mixer.mix.knobs[2].volume = 0x66; });
    EXPECT_TRUE(test::waitFor([&] { return levelsMatch(knownIDs[0]); }, 5s)) << "a known mixer's change was lost";
    EXPECT_TRUE(test::waitFor([&] { return discovered(newID, firmware); }, 15s)) << "the new mixer never joined";
    EXPECT_GT(flood.sent(), 10000);

    for (const Mixer& mixer : source.session().mixers)
        EXPECT_LT(mixer.id, test::ForgedIdFlood::firstID) << "forged id " << mixer.id << " joined";
}

struct RepeatingFlood {
    const char* name;
    bool answers;
};

class LinkUnderARepeatingForger : public LinkWithSimulatorTest, public ::testing::WithParamInterface<RepeatingFlood> {};

// A forger sending each new id twice, a second apart, at 3,000 ids a second,
// answering what it hears or not, with the program's own settings and pace: a
// mixer plugged once the flood has taken hold joins, and of the forged ids
// only those asked before the flood took hold may join.
TEST_P(LinkUnderARepeatingForger, APluggedMixerJoins)
{
    constexpr std::uint16_t knownID = 0x0101;
    constexpr std::uint16_t newID = 0x0102;
    constexpr Firmware firmware{5, 10};
    startSimulator(rig(1, firmware));
    startLinkAtTheProgramsPace();
    ASSERT_TRUE(test::waitFor([&] { return discovered(knownID, firmware); }, 15s));

    const test::ForgedIdFlood flood(port, {.perSecond = 3000, .limit = 3000 * 60, .repeatAfter = 1s,
                                     .answers = GetParam().answers});
    ASSERT_TRUE(test::waitFor([&] {
        return controller->hardwareFilter().unconfirmedMixers().size() > NetworkFilter::Settings().maximumMixersAskedByID;
    }, 10s));
    test::waitFor([] { return false; }, 2s);
    SimulatedMixer plugged;
    plugged.id = newID;
    plugged.firmware = firmware;
    simulator->addMixer(plugged);
    const auto pluggedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(test::waitFor([&] { return discovered(newID, firmware); }, 30s)) << "the new mixer never joined";
    recordSince("joinedAfterMs", pluggedAt);
    const Session session = source.session();
    EXPECT_LE(std::count_if(session.mixers.begin(), session.mixers.end(),
                            [](const Mixer& mixer) { return test::ForgedIdFlood::isForged(mixer.id); }),
              NetworkFilter::Settings().maximumMixersAskedByID);
}

INSTANTIATE_TEST_SUITE_P(Floods, LinkUnderARepeatingForger,
                         ::testing::Values(RepeatingFlood{"Silent", false}, RepeatingFlood{"Answering", true}),
                         [](const ::testing::TestParamInfo<RepeatingFlood>& info) { return std::string(info.param.name); });

// A whole rig of 1,024 mixers starting at once, with the program's own
// settings and pace, is listed whole.
TEST_F(LinkWithSimulatorTest, AWholeRigStartingAtOnceIsListedWhole)
{
    constexpr int mixers = 1024;
    SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, mixers, Firmware{5, 24}, 4);
    startLinkAtTheProgramsPace();
    ASSERT_TRUE(test::waitFor([&] { return events.count("started") == 1; }));
    startSimulator(std::move(config));
    const auto startedAt = std::chrono::steady_clock::now();
    // Read without copying the session: a copy a millisecond would slow the decoder it waits for.
    const auto listed = [&] { return source.sessionSnapshot()->mixers.size(); };
    EXPECT_TRUE(test::waitFor([&] { return listed() == mixers; }, 120s)) << listed() << " of " << mixers << " listed";
    recordSince("listedAfterMs", startedAt);
}

// Lost, doubled and swapped datagrams cost time, never records.
TEST_F(LinkWithSimulatorTest, CompletesDespiteLossDuplicationAndReordering)
{
    SimulatorConfig config = rig(3, Firmware{5, 10});
    config.faults = {.drop = 0.2, .duplicate = 0.2, .reorder = 0.1};
    config.seed = 4;
    startSimulator(std::move(config));
    startLink();

    ASSERT_TRUE(test::waitFor([&] { return hubDiscovered(); }, 15s));
    for (std::uint16_t id : {0x0101, 0x0102, 0x0103})
        ASSERT_TRUE(test::waitFor([&] { return discovered(id, Firmware{5, 10}); }, 15s)) << "mixer " << id;
    ASSERT_TRUE(readNames());

    simulator->updateMixer(0x0103, [](SimulatedMixer& mixer) { mixer.mix.knobs[15].volume = 0xEE; });
    ASSERT_TRUE(test::waitFor([&] { return levelsMatch(0x0103); }, 15s));
    EXPECT_EQ(source.session().mixers.size(), 3u);
    const auto statistics = simulator->statistics().faults;
    EXPECT_GT(statistics.dropped, 0u);
    EXPECT_GT(statistics.duplicated, 0u);
}

} // namespace
} // namespace kestrow
