#include "network/NetworkScheduler.h"

#include "network/LocalNetworks.h"
#include "support/LogCapture.h"
#include "support/StampedUdpReceiver.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace kestrow {
namespace {

using namespace std::chrono_literals;

struct Received {
    Packet bytes;
};

// A receiver and a sender on loopback, each on a port of its own, so tests
// running side by side never hear each other.
class NetworkSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(receiver.isBound());
        QObject::connect(&drainTimer, &QTimer::timeout, [this] {
            while (auto datagram = receiver.receive(0ms))
                received.push_back({Packet(datagram->bytes.begin(), datagram->bytes.end())});
        });
        drainTimer.start(1ms);
        ASSERT_TRUE(sender->bind(QHostAddress::LocalHost, 0));
    }

    std::unique_ptr<NetworkScheduler> makeScheduler(std::chrono::milliseconds interval = 40ms,
                                                    std::size_t capacity = NetworkScheduler::defaultCapacity,
                                                    std::size_t followUpCapacity = NetworkScheduler::defaultFollowUpCapacity)
    {
        return std::make_unique<NetworkScheduler>(sender.get(), interval, QHostAddress(QHostAddress::LocalHost),
                                                  receiver.port(), capacity, nullptr, followUpCapacity);
    }
    std::vector<std::uint8_t> tags() const
    {
        std::vector<std::uint8_t> result;
        for (const Received& datagram : received)
            result.push_back(datagram.bytes.at(3));
        return result;
    }

    static Packet packet(std::uint8_t tag) { return Packet{0xFF, 0xFF, 0x68, tag, 0x00}; }

    test::StampedUdpReceiver receiver;
    QTimer drainTimer;
    std::unique_ptr<QUdpSocket> sender = std::make_unique<QUdpSocket>();
    std::vector<Received> received;
};

// A fixed 40 ms rate, read from the scheduler's own stamps so that a tick the
// machine ran late does not count against it: each datagram is due at the
// later of one interval after the previous one was due (not after it left,
// which drifts) and the 39 ms floor after the previous one left, and leaves
// no earlier, so no two leave closer than the floor. The sender's pace is what
// the hardware asks for; when the receiving kernel stamps a datagram depends on
// how busy the machine is.
TEST_F(NetworkSchedulerTest, SendsQueuedPacketsInOrderAtAFixedRate)
{
    constexpr std::uint8_t count = 25;
    auto scheduler = makeScheduler();
    std::vector<NetworkScheduler::Departure> departures;
    scheduler->setSentObserver([&](const Packet&) { departures.push_back(scheduler->lastDeparture()); });
    for (std::uint8_t i = 0; i < count; ++i)
        scheduler->enqueueNumbered(packet(i));
    scheduler->start();
    ASSERT_TRUE(test::waitFor([&] { return received.size() >= count; }));
    test::runEventsFor(100ms);
    ASSERT_EQ(received.size(), std::size_t(count));
    ASSERT_EQ(departures.size(), std::size_t(count));
    // Nanoseconds after the first datagram was due.
    const auto since = [&](std::chrono::steady_clock::time_point at) { return (at - departures[0].due).count(); };
    for (std::uint8_t i = 0; i < count; ++i) {
        EXPECT_EQ(received[i].bytes, packet(i));
        EXPECT_GE(since(departures[i].sent), since(departures[i].due)) << "left before it was due: packet " << int(i);
        if (i == 0)
            continue;
        const NetworkScheduler::Departure& previous = departures[i - 1];
        EXPECT_EQ(since(departures[i].due), since(std::max(previous.due + 40ms, previous.sent + 39ms)))
            << "packet " << int(i);
        EXPECT_GE(departures[i].sent - previous.sent, 39ms) << "closer than the floor before packet " << int(i);
    }
    EXPECT_EQ(NetworkScheduler::spacingFloor(40ms), 39ms);
}

// With nothing queued the scheduler sleeps; a packet after a pause is due at
// once rather than at the next slot of a timer that kept running, most of an
// interval away after a pause of 1.1 intervals. The scheduler's own stamp of
// when it was due leaves out how late a loaded machine ran the send.
TEST_F(NetworkSchedulerTest, AfterAPauseTheNextPacketLeavesAtOnce)
{
    constexpr auto interval = 1000ms;
    auto scheduler = makeScheduler(interval);
    std::vector<NetworkScheduler::Departure> departures;
    scheduler->setSentObserver([&](const Packet&) { departures.push_back(scheduler->lastDeparture()); });
    scheduler->start();
    for (std::uint8_t round = 0; round < 3; ++round) {
        test::runEventsFor(interval + 100ms);
        const auto enqueued = std::chrono::steady_clock::now();
        scheduler->enqueueNumbered(packet(round));
        ASSERT_TRUE(test::waitFor([&] { return departures.size() > round; }));
        EXPECT_LT(departures[round].due - enqueued, interval / 2) << "round " << int(round);
    }
    ASSERT_TRUE(test::waitFor([&] { return received.size() == 3; }));
}

TEST_F(NetworkSchedulerTest, BuildersEndOnTheWire)
{
    auto scheduler = makeScheduler(5ms);
    HardwareControlHandlerProtocol& hardwareController = *scheduler;
    hardwareController.send(std::uint8_t{0x10}, std::uint8_t{0x80}, std::uint16_t{0x012C}, 2);
    scheduler->start();
    ASSERT_TRUE(test::waitFor([&] { return received.size() == 2; }));
    Packet expected{0x01, 0x2C, 0x68, 0x10, 0x80};
    expected.resize(48, 0);
    EXPECT_EQ(received[0].bytes, expected);
    EXPECT_EQ(received[1].bytes, expected);
}

TEST_F(NetworkSchedulerTest, DropsWhatIsEnqueuedWhileTheSocketIsClosed)
{
    sender->close();
    auto scheduler = makeScheduler(5ms);
    scheduler->enqueueNumbered(packet(1));
    ASSERT_TRUE(sender->bind(QHostAddress::LocalHost, 0));
    scheduler->start();
    scheduler->enqueueNumbered(packet(2));
    ASSERT_TRUE(test::waitFor([&] { return !received.empty(); }));
    test::runEventsFor(50ms);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, packet(2));
}

// A producer that must not report a dropped packet as sent learns of the drop
// from the builders: the socket closed, or the lane full.
TEST_F(NetworkSchedulerTest, TheBuildersSayWhatWasDropped)
{
    sender->close();
    auto scheduler = makeScheduler(5ms, 3);
    HardwareControlHandlerProtocol& lane = *scheduler;
    EXPECT_FALSE(lane.sendTextMessage(QStringLiteral("Soundcheck"), 0x0102));
    EXPECT_FALSE(lane.addToQueue()(packet(1)));
    EXPECT_FALSE(scheduler->followUps().addToQueue()(packet(2)));

    ASSERT_TRUE(sender->bind(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(lane.sendTextMessage(QStringLiteral("Soundcheck"), 0x0102));
    EXPECT_TRUE(scheduler->followUps().addToQueue()(packet(2)));
    // One copy of the next message still fits, the other does not.
    EXPECT_FALSE(lane.sendTextMessage(QStringLiteral("Line check"), 0x0102));
    scheduler->start();
    // The follow-up leaves after the user's three.
    ASSERT_TRUE(test::waitFor([&] { return received.size() == 4; }));
    EXPECT_EQ(received[3].bytes, packet(2));
}

TEST_F(NetworkSchedulerTest, KeepsQueuedPacketsWhileTheSocketIsClosedAtATick)
{
    auto scheduler = makeScheduler(5ms);
    scheduler->enqueueNumbered(packet(1));
    sender->close();
    scheduler->start();
    test::runEventsFor(50ms);
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(sender->bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(test::waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].bytes, packet(1));
}

TEST_F(NetworkSchedulerTest, StopDiscardsPendingPacketsAndStartResumes)
{
    auto scheduler = makeScheduler(5ms);
    for (std::uint8_t i = 0; i < 5; ++i)
        scheduler->enqueueNumbered(packet(i));
    scheduler->stop();
    scheduler->enqueueNumbered(packet(9));
    test::runEventsFor(30ms);
    EXPECT_TRUE(received.empty());
    scheduler->start();
    scheduler->start(); // a second start changes nothing
    ASSERT_TRUE(test::waitFor([&] { return !received.empty(); }));
    test::runEventsFor(30ms);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, packet(9));
}

TEST_F(NetworkSchedulerTest, WithoutHostAndPortSendsToTheConnectedPeer)
{
    sender->close();
    sender->connectToHost(QHostAddress::LocalHost, receiver.port());
    ASSERT_TRUE(sender->waitForConnected(1000));
    NetworkScheduler scheduler(sender.get(), 5ms);
    scheduler.enqueueNumbered(packet(7));
    scheduler.start();
    ASSERT_TRUE(test::waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].bytes, packet(7));
}

TEST_F(NetworkSchedulerTest, OutlivesItsSocket)
{
    auto scheduler = makeScheduler(5ms);
    scheduler->enqueueNumbered(packet(1));
    sender.reset();
    scheduler->start();
    scheduler->enqueueNumbered(packet(2));
    test::runEventsFor(40ms);
    EXPECT_TRUE(received.empty());
}

TEST_F(NetworkSchedulerTest, RefusesPacketsBeyondItsCapacity)
{
    auto scheduler = makeScheduler(5ms, 3);
    for (std::uint8_t i = 0; i < 6; ++i)
        scheduler->enqueueNumbered(packet(i));
    scheduler->start();
    ASSERT_TRUE(test::waitFor([&] { return received.size() >= 3; }));
    test::runEventsFor(50ms);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].bytes, packet(2));
}

// The follow-ups the receive side asks for never hold back a user's packet:
// they leave only at ticks that find the user's lane empty, a user's packet
// waits at most for the datagram already on its way, and the follow-up lane
// refuses what it has no room for.
TEST_F(NetworkSchedulerTest, FollowUpsGiveWayToTheUsersPackets)
{
    test::LogCapture log("kestrow.network");
    auto scheduler = makeScheduler(5ms, NetworkScheduler::defaultCapacity, 4);
    for (std::uint8_t i = 0x80; i < 0x86; ++i)
        scheduler->followUps().send(packet(i), 1);
    scheduler->enqueueNumbered(packet(1));
    scheduler->enqueueNumbered(packet(2));
    // While a follow-up is on its way: a user's packet, and follow-ups that
    // fill the lane again before it drained (one more warning would make a
    // line per tick under a flood).
    scheduler->setSentObserver([&](const Packet& sent) {
        if (sent.at(3) != 0x80)
            return;
        scheduler->enqueueNumbered(packet(3));
        scheduler->followUps().send(packet(0x90), 1);
        scheduler->followUps().send(packet(0x91), 1);
    });
    scheduler->start();
    ASSERT_TRUE(test::waitFor([&] { return received.size() >= 8; }));
    test::runEventsFor(30ms);
    EXPECT_EQ(tags(), (std::vector<std::uint8_t>{1, 2, 0x80, 3, 0x81, 0x82, 0x83, 0x90}));
    const auto entries = log.entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& entry) { return entry.message.startsWith("Follow-up queue full"); }),
              1);
}

// A rig reconnecting at once: each of 64 mixers wants its firmware versions
// and its knob map (the map twice), and asks again three times before the lane
// drains. Every request leaves, instead of the lane refusing what it has no
// room for at the moment, and however often it was asked while it waited it
// leaves at most twice.
TEST_F(NetworkSchedulerTest, EveryFollowUpOfAReconnectingRigLeaves)
{
    auto scheduler = makeScheduler(1ms);
    constexpr int mixers = 64;
    for (int round = 0; round < 3; ++round) {
        for (int m = 0; m < mixers; ++m) {
            const auto id = static_cast<std::uint16_t>(0x0100 + m);
            scheduler->followUps().send(0x2C, 0x2E, id, 1);
            scheduler->followUps().sendLevelsRequest(LevelsRequestType::mixChannelAssignments(),
                                                     LevelsRequestResponseType::immediate, id, 2);
        }
    }
    scheduler->start();
    ASSERT_TRUE(test::waitFor([&] { return received.size() >= 4 * mixers; }));
    test::runEventsFor(30ms);
    EXPECT_EQ(received.size(), std::size_t(4 * mixers));
    std::map<std::pair<std::uint16_t, std::uint8_t>, int> perMixerAndKind;
    for (const Received& datagram : received)
        ++perMixerAndKind[{std::uint16_t(datagram.bytes[0] << 8 | datagram.bytes[1]), datagram.bytes[2]}];
    EXPECT_EQ(perMixerAndKind.size(), std::size_t(2 * mixers));
    for (const auto& [key, count] : perMixerAndKind)
        EXPECT_EQ(count, 2) << std::hex << key.first << " " << int(key.second);
}

// Producers on several threads, as the heartbeat, the decoders and the screens
// are: every packet leaves exactly once and each producer's order holds.
TEST_F(NetworkSchedulerTest, SeveralProducerThreadsEachPacketExactlyOnce)
{
    constexpr int producers = 4;
    constexpr int perProducer = 15;
    auto scheduler = makeScheduler(2ms);
    scheduler->start();
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                scheduler->enqueueNumbered(Packet{std::uint8_t(p), std::uint8_t(i)});
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(test::waitFor([&] { return received.size() >= producers * perProducer; }));
    test::runEventsFor(30ms);
    ASSERT_EQ(received.size(), std::size_t(producers * perProducer));
    std::vector<int> next(producers, 0);
    for (const Received& datagram : received) {
        ASSERT_EQ(datagram.bytes.size(), 2u);
        EXPECT_EQ(datagram.bytes[1], next[datagram.bytes[0]]++);
    }
    for (int count : next)
        EXPECT_EQ(count, perProducer);
}

// A rig's network often has no gateway, and the kernel sends the limited
// broadcast only by a route: there it leaves through each local network by
// name, and the rig hears one copy from each. The scheduler and both sockets
// live on a thread inside such a host's network.
TEST_F(NetworkSchedulerTest, WithoutAGatewayBroadcastsLeaveThroughEachLocalNetwork)
{
    if (!test::insideTestNetwork())
        GTEST_SKIP() << "broadcasts only inside scripts/in-test-network.sh";
    const test::TestHost host(test::TestHost::Avahi::test, test::TestHost::Daemons::late);
    ASSERT_TRUE(host.isUp());
    ASSERT_TRUE(host.removeDefaultRoute());
    const std::unique_ptr<QThread> onTheHost(QThread::create([&] {
        ASSERT_TRUE(host.joinNetwork());
        QUdpSocket rig;
        QUdpSocket link;
        ASSERT_TRUE(rig.bind(QHostAddress::AnyIPv4, 0));
        ASSERT_TRUE(link.bind(QHostAddress::AnyIPv4, 0));
        NetworkScheduler scheduler(&link, 5ms, QHostAddress(QHostAddress::Broadcast), rig.localPort());
        std::vector<int> copies;
        scheduler.setSentObserver([&](const Packet&) { copies.push_back(scheduler.lastDeparture().copies); });
        scheduler.start();
        // The copies of one packet each reach the rig by a way of their own,
        // which a busy kernel may take its time over: what it hears once
        // `expected` are in, and any that came along.
        const auto heard = [&](std::size_t expected) {
            std::vector<Packet> datagrams;
            const auto take = [&] {
                while (rig.hasPendingDatagrams()) {
                    const QByteArray data = rig.receiveDatagram().data();
                    datagrams.emplace_back(data.begin(), data.end());
                }
                return datagrams.size() >= expected;
            };
            EXPECT_TRUE(test::waitFor(take, 60s)) << datagrams.size() << " of " << expected << " heard";
            test::runEventsFor(100ms);
            take();
            return datagrams;
        };

        scheduler.enqueueNumbered(packet(1));
        EXPECT_EQ(heard(1), std::vector<Packet>{packet(1)});
        EXPECT_EQ(copies, std::vector<int>{1});

        ASSERT_TRUE(host.run(QStringLiteral("ip link add second type veth peer name second-end && "
                                            "ip addr add 10.205.0.1/24 dev second && "
                                            "ip link set second-end up && ip link set second up")));
        // The kernel marks a new link running a moment after it is up.
        ASSERT_TRUE(test::waitFor([] { return local_networks::interfaces().size() == 2; }));
        scheduler.enqueueNumbered(packet(2));
        EXPECT_EQ(heard(2), (std::vector<Packet>{packet(2), packet(2)}));
        EXPECT_EQ(copies, (std::vector<int>{1, 2}));
    }));
    onTheHost->start();
    onTheHost->wait();
}

} // namespace
} // namespace kestrow
