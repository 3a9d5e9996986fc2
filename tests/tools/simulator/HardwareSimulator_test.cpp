/*
 * Runs the hardware simulator against a plain UDP socket that plays the application, both on one
 * port and both broadcasting. A test starts the simulator, sends raw datagrams and polls `heard`
 * until the expected answers are in, then may compare them with the simulator's own state and
 * counters. Since broadcasts return to their sender, each side has to filter out its own. The last
 * two tests check configurations alone and need no network.
 */
#include "HardwareSimulator.h"

#include "Bytes.h"
#include "network/EchoMemory.h"
#include "network/UDPPacket.h"

#include "support/WaitFor.h"

#include <QNetworkInterface>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <set>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::bytes;
using test::padded;
using test::repeat;
using test::run;
using test::zeros;

// Ids travel high byte first in a datagram's first two bytes, so 0x0101 appears as 0x01, 0x01.
constexpr std::uint16_t hubId = 0x0001;
constexpr std::uint16_t mixerId = 0x0101;

// The simulator broadcasts: these tests talk to it only inside the private
// test network, on a port the kernel picks for each test.
class HardwareSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is broadcast
        // outside the private network.
        ASSERT_TRUE(QNetworkInterface::interfaceFromName(QStringLiteral("kestrow0")).isValid())
            << "broadcast tests run only inside scripts/in-test-network.sh";
    }

    static SimulatorConfig config()
    {
        SimulatorConfig config;
        config.port = 0;
        // Short intervals let periodic traffic show up within a test's waits.
        config.timing.hubStatusInterval = 100ms;
        config.timing.slowSubscriptionInterval = 20ms;
        config.timing.tick = 5ms;
        config.hubs.front().id = hubId;
        config.hubs.front().inputNames = {QStringLiteral("Kick"), QStringLiteral("Snare")};
        SimulatedMixer mixer;
        mixer.id = mixerId;
        // A different volume for each knob, 0x10 to 0x1F, so a swapped or shifted knob shows in
        // the answer.
        for (int k = 0; k < SimulatedMix::knobCount; ++k)
            mixer.mix.knobs[static_cast<std::size_t>(k)].volume = static_cast<std::uint8_t>(0x10 + k);
        config.mixers = {mixer};
        return config;
    }

    // Starts the simulator and binds the application's side to the same port.
    void start(SimulatorConfig configuration = config())
    {
        simulator = std::make_unique<HardwareSimulator>(std::move(configuration));
        ASSERT_TRUE(simulator->start()) << simulator->errorString().toStdString();
        // The port is known only once the simulator has started. Both sockets must share it, since
        // each side broadcasts to that same port.
        ASSERT_TRUE(application.bind(QHostAddress::AnyIPv4, simulator->port(),
                                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    }

    void send(const Packet& datagram)
    {
        // Remembered before it is written, so the broadcast that comes back to this socket is
        // recognised as our own.
        ownEchoes.remember(datagram, EchoMemory::Clock::now());
        application.writeDatagram(reinterpret_cast<const char*>(datagram.data()), static_cast<qint64>(datagram.size()),
                                  QHostAddress::Broadcast, simulator->port());
    }

    // What the application has heard from the hardware so far.
    std::vector<Packet> heard(std::uint8_t type)
    {
        // Empties the socket whatever type is asked for and keeps it all in `received`, so asking
        // for one type does not lose another.
        while (application.hasPendingDatagrams()) {
            QByteArray buffer(static_cast<qsizetype>(application.pendingDatagramSize()), Qt::Uninitialized);
            application.readDatagram(buffer.data(), buffer.size());
            Packet datagram(buffer.begin(), buffer.end());
            if (!ownEchoes.isEcho(datagram, EchoMemory::Clock::now()))
                received.push_back(std::move(datagram));
        }
        std::vector<Packet> ofType;
        for (const Packet& datagram : received) {
            // The type is the third byte; the size check keeps shorter datagrams from being
            // indexed past their end.
            if (datagram.size() > 2 && datagram[2] == type)
                ofType.push_back(datagram);
        }
        return ofType;
    }

    bool hears(std::uint8_t type, std::size_t count)
    {
        // Counts from the start of the test, not from this call: after one answer, waiting for a
        // further one takes a count of 2.
        return test::waitFor([&] { return heard(type).size() >= count; });
    }

    // Lets the network run a while, to show that nothing more arrives.
    static void settle() { test::waitFor([] { return false; }, 200ms); }

    static Packet levelsRequest(std::uint8_t responseType)
    {
        // Addressed to mixer 0x0101; byte 4 picks the kind of response, 0x00 for a single answer
        // and 0x01 for the slow subscription.
        Packet request = padded(48, {{0x01, 0x01, 0x70, 0x01, responseType}});
        request[47] = 0x00;   // the mix levels
        return request;
    }

    // Null until `start()` is called.
    std::unique_ptr<HardwareSimulator> simulator;
    QUdpSocket application;
    EchoMemory ownEchoes{std::chrono::seconds(2), 1024};
    std::vector<Packet> received;
};

TEST_F(HardwareSimulatorTest, AnswersALevelsRequestWithTheMixersLevels)
{
    start();
    send(levelsRequest(0x00));
    ASSERT_TRUE(hears(0x73, 1));
    EXPECT_EQ(heard(0x73).front(), bytes({{0x01, 0x01, 0x73},            // mixer 0x0101, new levels
                                          run(0x10, 16),                 // volumes
                                          {0xC0, 0x00},                  // master, aux
                                          repeat(0x7F, 16),              // pans
                                          repeat(0xFF, 16),              // widths
                                          {0x00, 0xBF, 0x00, 0x00},      // bank, intercom, signal, group
                                          zeros(7),
                                          {0x00}}));                     // status page 0
    // Only the request is logged, not the answer the simulator broadcast itself.
    const std::vector<ReceivedPacket> log = simulator->receivedPackets();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].deviceId(), mixerId);
    EXPECT_EQ(log[0].type(), 0x70);
}

TEST_F(HardwareSimulatorTest, AppliesASetParameterAndReportsItWhileSubscribed)
{
    start();
    send(levelsRequest(0x01));   // slow subscription
    ASSERT_TRUE(hears(0x73, 1));
    EXPECT_EQ(simulator->subscription(mixerId), LevelsRequestResponseType::slowSubscription);

    send(padded(48, {{0x01, 0x01, 0x68, 0x02, 0x55}}));   // CH3VOL 0x55
    ASSERT_TRUE(test::waitFor([&] { return simulator->mixer(mixerId)->mix.knobs[2].volume == 0x55; }));
    ASSERT_TRUE(hears(0x73, 2));
    // Volumes begin after the two id bytes and the type, so channel 3, knob index 2, is at byte 5.
    EXPECT_EQ(heard(0x73).back()[3 + 2], 0x55) << "the subscription reports the change";

    // A change made on the mixer itself reaches the application as well.
    ASSERT_TRUE(simulator->updateMixer(mixerId, [](SimulatedMixer& m) { m.mix.master = 0x12; }));
    // The master follows the sixteen volumes, at byte 19.
    ASSERT_TRUE(test::waitFor([&] { return heard(0x73).back()[3 + 16] == 0x12; }));
    // An unknown id is refused with false.
    EXPECT_FALSE(simulator->updateMixer(0x0999, [](SimulatedMixer&) {}));
}

TEST_F(HardwareSimulatorTest, IgnoresItsOwnNamesBroadcasts)
{
    start();
    // Hub settings asking for the names: six names blocks of 32 channels.
    send(padded(48, {{0x00, 0x01, 0x6F}, zeros(10), {0xFF}}));
    ASSERT_TRUE(hears(0x63, 6));
    // The echoes must have come back before the counters mean anything; otherwise the checks below
    // could pass too early.
    ASSERT_TRUE(test::waitFor([&] { return simulator->statistics().ownEchoes >= 6; }));
    settle();
    EXPECT_EQ(heard(0x63).size(), 6u);
    // The one datagram counted is the settings request.
    EXPECT_EQ(simulator->statistics().received, 1u) << "its own names must not count as the application's";
    EXPECT_EQ(simulator->hub(hubId)->inputNames,
              (std::vector<QString>{QStringLiteral("Kick"), QStringLiteral("Snare")}));
}

TEST_F(HardwareSimulatorTest, BroadcastsHubStatusOnItsOwn)
{
    start();
    // Nothing has been sent, and a second status shows that the broadcast repeats.
    ASSERT_TRUE(hears(0xFF, 2));
    EXPECT_EQ(heard(0xFF).front()[0], 0x00);
    EXPECT_EQ(heard(0xFF).front()[1], 0x01);
    EXPECT_EQ(heard(0xFF).front().size(), 48u);
}

TEST_F(HardwareSimulatorTest, LossAndDuplicationSwitchAndLeaveSparedAnswersAlone)
{
    SimulatorConfig lossy = config();
    lossy.faults.drop = 1.0;
    // Hub status escapes the faults, so it still arrives while every other answer is dropped.
    lossy.sparedFromFaults = [](const Packet& answer) { return answer[UDPPacket::PACKET_TYPE_INDEX] == 0xFF; };
    start(lossy);
    send(levelsRequest(0x00));
    ASSERT_TRUE(test::waitFor([&] { return simulator->statistics().received == 1; }));
    // Proves the path to the application works, so the missing levels are due to the drop and not
    // to a dead network.
    ASSERT_TRUE(hears(0xFF, 1));
    settle();
    EXPECT_TRUE(heard(0x73).empty());
    EXPECT_GE(simulator->statistics().faults.dropped, 1u);

    simulator->setFaultRates(FaultRates{.duplicate = 1.0});
    EXPECT_EQ(simulator->faultRates(), FaultRates{.duplicate = 1.0});
    send(levelsRequest(0x00));
    ASSERT_TRUE(hears(0x73, 2));
    settle();
    const std::vector<Packet> answers = heard(0x73);
    // The first request's answer was dropped, not delayed: exactly two answers exist, both copies
    // from the second request.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], answers[1]);
}

TEST_F(HardwareSimulatorTest, KeepsItsStateAcrossAStop)
{
    start();
    send(padded(48, {{0x01, 0x01, 0x68, 0x2E, 0x07}}));   // GROUP 7
    ASSERT_TRUE(test::waitFor([&] { return simulator->mixer(mixerId)->group == 7; }));
    simulator->stop();
    EXPECT_FALSE(simulator->isRunning());
    // The state can still be read while the simulator is stopped.
    EXPECT_EQ(simulator->mixer(mixerId)->group, 7);
    ASSERT_TRUE(simulator->start());
    EXPECT_TRUE(simulator->isRunning());
    // Starting again continues from the changed state rather than going back to the configuration.
    EXPECT_EQ(simulator->mixer(mixerId)->group, 7);
}

TEST_F(HardwareSimulatorTest, RunsAFullRigOfFourHubsAndManyMixers)
{
    // The standard rig keeps its devices but takes the kernel-picked port and the short timing of
    // the other tests.
    const SimulatorConfig rig = [] {
        SimulatorConfig full = SimulatorConfig::standard(HubChannelCount::_32, 160, Firmware{5, 24}, 4);
        full.port = 0;
        full.timing = config().timing;
        return full;
    }();
    ASSERT_TRUE(rig.problems().isEmpty()) << rig.problems().join(QStringLiteral("; ")).toStdString();
    ASSERT_EQ(rig.hubs.size(), 4u);
    EXPECT_EQ(rig.hubs[3].positionInHubChain, 3);
    // Input numbers run on along the chain: three hubs of 32 come before this one, so its first is
    // 3 * 32 + 1 = 97.
    EXPECT_EQ(rig.hubs[3].inputNames.front(), QStringLiteral("Input 97"));
    EXPECT_EQ(rig.mixers[1].audioSourceHub, rig.hubs[1].id);
    start(rig);
    ASSERT_TRUE(test::waitFor([&] {
        // A set, because hubs repeat their status: four datagrams from one hub must not pass for
        // four hubs.
        std::set<int> hubs;
        for (const Packet& status : heard(0xFF))
            hubs.insert(status[0] << 8 | status[1]);
        return hubs.size() == 4;
    }));
    // Ids are consecutive from 0x0101, so this is the last of the 160 mixers, 0x01A0.
    EXPECT_TRUE(simulator->mixer(0x0101 + 159).has_value());
}

TEST(HardwareSimulatorConfigTest, RefusesAConfigurationThatCannotRun)
{
    SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 2);
    EXPECT_TRUE(config.problems().isEmpty()) << config.problems().join(QStringLiteral("; ")).toStdString();
    // Two separate mistakes, an id used twice and a knob on input 200, and the error text must
    // name both. The unchanged configuration passed just above, so these alone cause the refusal.
    config.mixers[1].id = config.hubs[0].id;
    config.mixers[0].mix.knobs[0].source = SimulatedKnobSource::input(200);
    HardwareSimulator simulator(config);
    EXPECT_FALSE(simulator.start());
    EXPECT_FALSE(simulator.isRunning());
    EXPECT_TRUE(simulator.errorString().contains(QStringLiteral("0x0001 is taken")));
    // Messages count knobs from 1, so index 0 is reported as knob 1.
    EXPECT_TRUE(simulator.errorString().contains(QStringLiteral("knob 1")));
}

TEST(HardwareSimulatorConfigTest, StandardRigHasNamedInputsAndVariedMixes)
{
    const SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_16, 3, Firmware{5, 10});
    ASSERT_EQ(config.hubs.size(), 1u);
    EXPECT_EQ(config.hubs[0].inputNames.size(), 16u);
    EXPECT_EQ(config.hubs[0].inputNames[0], QStringLiteral("Kick"));
    ASSERT_EQ(config.mixers.size(), 3u);
    EXPECT_EQ(config.mixers[2].id, 0x0103);
    EXPECT_EQ(config.mixers[2].firmware, (Firmware{5, 10}));
    EXPECT_EQ(config.mixers[2].group, 2);
    // Knob and input both count from 0 here: the sixteenth knob plays the last of the hub's 16
    // inputs.
    EXPECT_EQ(config.mixers[1].mix.knobs[15].source, SimulatedKnobSource::input(15));
    // Mixers must differ from each other, so that one mixer's levels cannot be mistaken for
    // another's.
    EXPECT_NE(config.mixers[0].mix.knobs[0].volume, config.mixers[1].mix.knobs[0].volume);
}

} // namespace
} // namespace kestrow
