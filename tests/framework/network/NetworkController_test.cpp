#include "network/NetworkController.h"

#include "support/BroadcastTest.h"
#include "support/InMemorySessionSource.h"
#include "support/JunkFlood.h"
#include "support/LogCapture.h"
#include "support/RecordingNetworkControllerDelegate.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QScopeGuard>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <semaphore>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using Connection = ReachabilityMonitor::Connection;
using Response = LevelsRequestResponseType;

// A peer link whose role and list of copies the test decides, as the real one
// decides them from the other copies on the network.
class ScriptedPeerLink final : public PeerLink {
public:
    void setDelegate(PeerLinkDelegate* delegate) override { delegate_ = delegate; }
    void start() override { assign(PeerRole::client(false)); }
    void stop() override { assign(PeerRole::client(false)); }
    void selectedMixerChanged() override {}
    PeerRole state() const override
    {
        std::lock_guard lock(mutex_);
        return state_;
    }

    void assign(PeerRole state)
    {
        {
            std::lock_guard lock(mutex_);
            state_ = state;
        }
        if (PeerLinkDelegate* delegate = delegate_.load())
            delegate->changedState(state);
    }
    void reportCopies(const std::vector<std::optional<std::uint16_t>>& controlledMixerIDs)
    {
        delegate_.load()->updatedAppDevices(controlledMixerIDs);
    }

private:
    std::atomic<PeerLinkDelegate*> delegate_{nullptr};
    mutable std::mutex mutex_;
    PeerRole state_ = PeerRole::client(false); // guarded by mutex_
};

struct LevelsRequest {
    std::uint16_t toID;
    std::uint8_t response;
};

// The controller on a port of its own, a network the test switches on and off,
// and a listener on that port that hears everything the link broadcasts.
class NetworkControllerTest : public test::BroadcastTest {
protected:
    NetworkController::Settings settings()
    {
        NetworkController::Settings result = linkSettings();
        result.packetSpacing = 5ms;
        result.retryDelay = 40ms;
        result.heartbeatPeriods = {.broadcast = 30ms, .subscription = 400ms, .focusedCycle = 30ms, .focusedMinimum = 10ms};
        result.makeMonitor = [this] {
            return std::make_unique<ReachabilityMonitor>([this] { return network.load(); }, 5ms);
        };
        return result;
    }

    void makeController(std::unique_ptr<PeerLink> peerLink = nullptr,
                        std::optional<NetworkController::Settings> chosen = std::nullopt)
    {
        controller = std::make_unique<NetworkController>(source, chosen.value_or(settings()), std::move(peerLink));
        controller->setDelegate(&delegate);
    }

    void TearDown() override
    {
        if (controller)
            controller->setDelegate(nullptr);
        controller.reset();
    }

    void listen()
    {
        ASSERT_TRUE(listener.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        QObject::connect(&listener, &QUdpSocket::readyRead, [this] {
            while (listener.hasPendingDatagrams())
                heard.push_back(listener.receiveDatagram().data());
        });
    }

    // The levels requests heard so far (the link's own broadcasts).
    std::vector<LevelsRequest> levelsRequests() const
    {
        std::vector<LevelsRequest> result;
        for (const QByteArray& datagram : heard) {
            if (datagram.size() == 48 && std::uint8_t(datagram[2]) == 0x70)
                result.push_back({std::uint16_t(std::uint8_t(datagram[0]) << 8 | std::uint8_t(datagram[1])),
                                  std::uint8_t(datagram[4])});
        }
        return result;
    }
    std::size_t requestsTo(std::uint16_t id) const
    {
        const auto all = levelsRequests();
        return std::size_t(std::count_if(all.begin(), all.end(), [id](const LevelsRequest& r) { return r.toID == id; }));
    }
    bool waitForRequestsTo(std::uint16_t id, std::size_t count)
    {
        return test::waitFor([&] { return requestsTo(id) >= count; });
    }

    test::InMemorySessionSource source;
    std::atomic<Connection> network{Connection::localNetwork};
    test::RecordingNetworkControllerDelegate delegate;
    QUdpSocket listener;
    std::vector<QByteArray> heard;
    std::unique_ptr<NetworkController> controller;
};

TEST_F(NetworkControllerTest, OpensOnALocalNetworkAndPollsTheMixersAsTheServer)
{
    Session session;
    session.selectedMixerID = 0x012C;
    source.setSession(session);
    listen();
    makeController();

    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    EXPECT_TRUE(controller->isSocketOpen());
    EXPECT_TRUE(controller->hardwareFilter().isAcceptingPackets());
    // A copy without peers is the server before the delegate hears of the start.
    EXPECT_EQ(delegate.events(), (std::vector<std::string>{"server", "started"}));

    ASSERT_TRUE(waitForRequestsTo(0xFFFF, 2));
    const QByteArray expected = QByteArray::fromHex("FFFF"   // every mixer
                                                    "70"     // levels request
                                                    "00"     // the first hub has no 5.x firmware
                                                    "00"     // answer at once
                                                    "00")    // the mix levels
                                + QByteArray(42, '\0');
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [&](const QByteArray& d) { return d == expected; }));
    // This copy's own open mixer gets the focused heartbeat.
    ASSERT_TRUE(waitForRequestsTo(0x012C, 2));
    EXPECT_EQ(controller->heartbeats().focusedMixerIDs(), std::vector<std::uint16_t>{0x012C});
}

TEST_F(NetworkControllerTest, FollowsTheNetworkInAndOut)
{
    network = Connection::none;
    listen();
    makeController();
    test::runEventsFor(100ms);
    EXPECT_TRUE(delegate.events().empty());
    EXPECT_TRUE(heard.empty());

    network = Connection::localNetwork;
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    ASSERT_TRUE(waitForRequestsTo(0xFFFF, 1));

    network = Connection::cellular;
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("stopped") == 1; }));
    EXPECT_EQ(delegate.events(), (std::vector<std::string>{"server", "started", "searching", "stopped"}));
    EXPECT_FALSE(controller->isSocketOpen());
    EXPECT_FALSE(controller->hardwareFilter().isAcceptingPackets());
    const std::size_t afterClose = heard.size();
    test::runEventsFor(150ms);
    EXPECT_EQ(heard.size(), afterClose) << "the heartbeats went on after the close";
}

TEST_F(NetworkControllerTest, FailedOpenIsRetriedUntilThePortIsFree)
{
    QUdpSocket blocker;
    ASSERT_TRUE(blocker.bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress));
    makeController();
    test::runEventsFor(200ms); // several retry periods
    EXPECT_TRUE(delegate.events().empty()) << "a failed open started something";
    EXPECT_FALSE(controller->isSocketOpen());

    blocker.close();
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    EXPECT_TRUE(controller->isSocketOpen());
}

TEST_F(NetworkControllerTest, PendingRetryIsCancelledByEveryStop)
{
    for (const bool byStopNetworking : {true, false}) {
        SCOPED_TRACE(byStopNetworking ? "stopNetworking" : "the network goes");
        network = Connection::localNetwork;
        QUdpSocket blocker;
        ASSERT_TRUE(blocker.bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress));
        makeController();
        test::runEventsFor(60ms);
        if (byStopNetworking) {
            controller->stopNetworking();
        } else {
            network = Connection::none;
            controller->reachabilityChanged(Connection::none); // as the monitor announces it
        }
        // Waits on the link thread, so the close has run before the port is free.
        EXPECT_FALSE(controller->isSocketOpen());
        blocker.close();
        test::runEventsFor(250ms);
        EXPECT_FALSE(controller->isSocketOpen()) << "a retry reopened the socket";
        EXPECT_EQ(delegate.count("started"), 0u);
        controller->setDelegate(nullptr);
        controller.reset();
    }
}

TEST_F(NetworkControllerTest, RepeatedReachableAnnouncementChangesNothing)
{
    listen();
    makeController();
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    controller->reachabilityChanged(Connection::localNetwork);
    controller->reachabilityChanged(Connection::localNetwork);
    // Restarting the watch announces the current network again.
    controller->startNetworking();
    const std::size_t before = requestsTo(0xFFFF);
    ASSERT_TRUE(waitForRequestsTo(0xFFFF, before + 3));
    EXPECT_EQ(delegate.events(), (std::vector<std::string>{"server", "started"}));
    EXPECT_TRUE(controller->isSocketOpen());
}

// The close of a socket is reported from the event loop; an open queued right
// behind it (a quick loss and return of the network) runs first.
TEST_F(NetworkControllerTest, LateCloseOfAnEarlierSocketLeavesTheNewerOneRunning)
{
    listen();
    makeController();
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    // Both asked for from the link thread, so that the open is queued before
    // the close has run and reported.
    NetworkController* link = controller.get();
    QMetaObject::invokeMethod(
        link->hardwareSocket(),
        [link] {
            link->closeSocket();
            link->openSocket();
        },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 2; }));
    test::runEventsFor(50ms);
    EXPECT_EQ(delegate.count("stopped"), 0u);
    EXPECT_TRUE(controller->isSocketOpen());
    EXPECT_TRUE(controller->hardwareFilter().isAcceptingPackets());
    const std::size_t before = requestsTo(0xFFFF);
    EXPECT_TRUE(waitForRequestsTo(0xFFFF, before + 2)) << "the heartbeat stopped with the old socket";
}

TEST_F(NetworkControllerTest, SocketClosingByItselfStopsTheLinkUntilTheNextAnnouncement)
{
    makeController();
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    QUdpSocket* socket = controller->hardwareSocket();
    QMetaObject::invokeMethod(socket, [socket] { socket->abort(); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("stopped") == 1; }));
    test::runEventsFor(100ms);
    EXPECT_FALSE(controller->isSocketOpen()) << "reopened without an announcement";

    controller->startNetworking();
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 2; }));
}

// A rig's burst of reports waits in the kernel while the link thread is busy:
// the socket asks for as much room as the kernel grants, up to its bound.
TEST_F(NetworkControllerTest, TheOpenSocketHoldsABurstOfAWholeRig)
{
    makeController();
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    QFile limitFile(QStringLiteral("/proc/sys/net/core/rmem_max"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const int kernelLimit = limitFile.readAll().trimmed().toInt();
    QUdpSocket* socket = controller->hardwareSocket();
    int granted = 0;
    QMetaObject::invokeMethod(
        socket, [&] { granted = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt(); },
        Qt::BlockingQueuedConnection);
    // The kernel reports twice what it keeps for the data, its bookkeeping included.
    EXPECT_GE(granted, 2 * std::min(kernelLimit, NetworkController::Settings{}.receiveBufferBytes));
}

// Only the server polls; a copy that becomes a client stops both heartbeats
// and forgets the copies' mixers, and a list reported meanwhile starts nothing.
TEST_F(NetworkControllerTest, OnlyTheServerRunsTheHeartbeats)
{
    auto link = std::make_unique<ScriptedPeerLink>();
    ScriptedPeerLink* peers = link.get();
    listen();
    makeController(std::move(link));
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    test::runEventsFor(100ms);
    EXPECT_TRUE(levelsRequests().empty()) << "a searching client polled";

    peers->assign(PeerRole::server());
    peers->reportCopies({7, std::nullopt, 9, 7});
    EXPECT_EQ(controller->heartbeats().focusedMixerIDs(), (std::vector<std::uint16_t>{7, 9}));
    ASSERT_TRUE(waitForRequestsTo(0xFFFF, 1));
    ASSERT_TRUE(waitForRequestsTo(7, 1));
    ASSERT_TRUE(waitForRequestsTo(9, 1));

    peers->assign(PeerRole::client(true));
    EXPECT_TRUE(controller->heartbeats().focusedMixerIDs().empty());
    peers->reportCopies({5});
    EXPECT_TRUE(controller->heartbeats().focusedMixerIDs().empty());
    test::runEventsFor(60ms); // what was already queued leaves
    const std::size_t quiet = heard.size();
    test::runEventsFor(150ms);
    EXPECT_EQ(heard.size(), quiet) << "a client went on polling";
    EXPECT_EQ(delegate.events(), (std::vector<std::string>{"searching", "started", "server", "client"}));

    peers->reportCopies({});
    peers->assign(PeerRole::server());
    peers->reportCopies({});
    EXPECT_TRUE(controller->heartbeats().focusedMixerIDs().empty());
}

// Mixers a lost server subscribed answer only at its renewals: the copy that
// takes over subscribes as it becomes the server, not a period later.
TEST_F(NetworkControllerTest, ACopyThatBecomesTheServerSubscribesAtOnce)
{
    Session session;
    Mixer subscribing(QStringLiteral("Wedge"), MixerType::KestrowMixer, 0x012C);
    subscribing.firmware = Firmware{5, 30};
    subscribing.setConnection(HardwareConnection::connected);
    session.mixers.push_back(subscribing);
    source.setSession(session);
    NetworkController::Settings slow = settings();
    slow.heartbeatPeriods.subscription = std::chrono::hours(1);
    auto link = std::make_unique<ScriptedPeerLink>();
    ScriptedPeerLink* peers = link.get();
    listen();
    makeController(std::move(link), slow);
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));

    peers->assign(PeerRole::server());
    ASSERT_TRUE(waitForRequestsTo(0xFFFF, 1));
    EXPECT_EQ(levelsRequests().front().response, static_cast<std::uint8_t>(Response::slowSubscription));
}

// An input flood must not starve the send ticks: the socket's thread reads a
// bounded number of datagrams per wake-up, so a packet queued while junk
// arrives at loopback line rate still leaves within a few ticks (when every
// pending datagram was read in one go, it waited for the flood to pause,
// which it never does). The bound on each turn only keeps the test from
// hanging: on a busy machine the flood's three threads take most of it. The
// decoder, left behind (its queue holds one datagram here, so the flood
// surely overtakes it), says so once per period with a count, not once per
// datagram it drops.
TEST_F(NetworkControllerTest, AFloodOfDatagramsNeverHoldsBackTheSendTicks)
{
    test::LogCapture log("kestrow.network");
    const QByteArray turn = QByteArray::fromHex("0101680305") + QByteArray(43, '\0');
    // Bound before the link, so that the flood (unicast) reaches the link's
    // socket alone and this one hears the link's broadcasts; it reads a few at
    // a time itself, so the test's own thread is not starved either.
    std::atomic<int> heardTurns{0};
    ASSERT_TRUE(listener.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    QObject::connect(&listener, &QUdpSocket::readyRead, [&] {
        for (int read = 0; read < 64 && listener.hasPendingDatagrams(); ++read)
            heardTurns += listener.receiveDatagram().data() == turn ? 1 : 0;
    });
    NetworkController::Settings link = settings();
    link.maximumPendingDatagrams = 1;
    controller = std::make_unique<NetworkController>(source, link);
    controller->setDelegate(&delegate);
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    QElapsedTimer flooded;
    flooded.start();
    {
        const test::JunkFlood flood(port);
        test::runEventsFor(300ms);
        for (int sent = 1; sent <= 3; ++sent) {
            controller->hardwareScheduler().send(0x03, 0x05, 0x0101, 1);
            EXPECT_TRUE(test::waitFor([&] { return heardTurns >= sent; }, 60s)) << "turn " << sent << " never left";
        }
    }
    const auto entries = log.entries();
    const qint64 periods = flooded.elapsed() / std::chrono::milliseconds(RefusalLog::defaultPeriod).count();
    const auto behind = std::count_if(entries.begin(), entries.end(),
                                      [](const auto& entry) { return entry.message.startsWith("Decoder behind"); });
    EXPECT_GE(behind, 1);
    EXPECT_LE(behind, 1 + periods) << "one line per period under a flood, " << periods << " periods passed";
}

// A read-back that hears nothing is given up on the clock: on a link where
// nothing else arrives (no heartbeats: this copy is a client), the knob map
// is still asked for again once the read-back has expired. The clock runs
// only while something waits on it.
TEST_F(NetworkControllerTest, ASilentReadBackIsGivenUpWithoutAnotherDatagram)
{
    constexpr std::uint16_t mixerID = 0x0101;
    Session session;
    session.mixers.push_back(Mixer(QStringLiteral("Drums"), MixerType::KestrowMixer, mixerID, Mix(session)));
    source.setSession(session);
    listen();
    NetworkController::Settings link = settings();
    link.filterSettings.submixBuildExpiry = 100ms;
    controller = std::make_unique<NetworkController>(source, link, std::make_unique<ScriptedPeerLink>());
    controller->setDelegate(&delegate);
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));
    test::runEventsFor(50ms);
    EXPECT_FALSE(controller->checksDeadlines()) << "an idle link checks no deadlines";

    // Knob 1 plays submix 0x1234, which nobody holds.
    QByteArray map(65, '\0');
    map[0] = char(mixerID >> 8);
    map[1] = char(mixerID & 0xFF);
    map[2] = char(0x75);
    map[4] = char(0xFE);
    map[20] = char(0x12);
    map[21] = char(0x34);
    QUdpSocket forger;
    forger.writeDatagram(map, QHostAddress::LocalHost, port);

    const auto knobMapRequests = [&] {
        const auto selector = char(*LevelsRequestType::mixChannelAssignments().selector());
        return std::count_if(heard.begin(), heard.end(), [&](const QByteArray& datagram) {
            return datagram.size() == 48 && std::uint8_t(datagram[2]) == 0x70 && datagram[47] == selector
                && std::uint16_t(std::uint8_t(datagram[0]) << 8 | std::uint8_t(datagram[1])) == mixerID;
        });
    };
    const auto readBackRequests = [&] {
        return std::count_if(heard.begin(), heard.end(), [&](const QByteArray& datagram) {
            return datagram.size() == 48 && std::uint8_t(datagram[2]) == 0x70 && datagram[47] == char(0x01);
        });
    };
    ASSERT_TRUE(test::waitFor([&] { return readBackRequests() > 0; }, 2s)) << "the read-back never started";
    EXPECT_TRUE(test::waitFor([&] { return knobMapRequests() > 0; }, 2s)) << "the silent read-back was never given up";
    // The map asked for again after the back-off goes unanswered too: then nothing is left to watch.
    EXPECT_TRUE(test::waitFor([&] { return knobMapRequests() > 1; }, 2s)) << "the knob map was not asked for again";
    EXPECT_TRUE(test::waitFor([&] { return !controller->checksDeadlines(); }, 3s))
        << "the deadline checks outlived what they watched";
}

// Stops the decoder at each report of `gatedID` until the test lets it on,
// and notes every mixer reported.
class GatedModelDelegate final : public NetworkModelUpdateDelegate {
public:
    explicit GatedModelDelegate(std::uint16_t gatedID) : gatedID_(gatedID) {}
    void receivedMixerData(const Mixer& mixer) override
    {
        reported_ += mixer.id == gatedID_ ? 0 : 1;
        if (mixer.id == gatedID_ && !opened_)
            passes_.acquire();
        gatedReports_ += mixer.id == gatedID_ ? 1 : 0;
    }
    void receivedSubmixData(const Submix&, std::optional<std::uint16_t>) override {}
    void receivedHubData(const Hub&) override {}
    void receivedInputChannelNames(int, int, const QStringList&) override {}

    void letOne() { passes_.release(); }
    void open()
    {
        opened_ = true;
        passes_.release(64);
    }
    int gatedReports() const { return gatedReports_; }
    int otherReports() const { return reported_; }

private:
    const std::uint16_t gatedID_;
    std::counting_semaphore<> passes_{0};
    std::atomic<bool> opened_{false};
    std::atomic<int> gatedReports_{0};
    std::atomic<int> reported_{0};
};

// A forger's answer to a new id that reached the socket before the request to
// that id left confirms nothing, however late the decoder comes to it; the
// mixer's answer after the request left still does. The decoder is held at a
// known mixer's levels, so the request leaves between the new id's levels and
// the answer that came with them.
TEST_F(NetworkControllerTest, AnAnswerThatCameBeforeItsRequestLeftConfirmsNothing)
{
    constexpr std::uint16_t knownID = 0x0101;
    constexpr std::uint16_t newID = 0x2000;
    Session session;
    session.mixers.push_back(Mixer(QStringLiteral("Drums"), MixerType::KestrowMixer, knownID, Mix(session)));
    source.setSession(session);
    listen();
    makeController();
    GatedModelDelegate gate(knownID);
    controller->hardwareFilter().setDelegate(&gate);
    const auto detach = qScopeGuard([&] {
        gate.open();
        controller->hardwareFilter().setDelegate(nullptr);
    });
    ASSERT_TRUE(test::waitFor([&] { return delegate.count("started") == 1; }));

    const auto datagram = [](std::uint16_t id, std::uint8_t type, int length) {
        QByteArray bytes(length, '\0');
        bytes[0] = char(id >> 8);
        bytes[1] = char(id & 0xFF);
        bytes[2] = char(type);
        return bytes;
    };
    const auto versionsRequestHeard = [&] {
        const QByteArray request = datagram(newID, 0x68, 48).replace(3, 2, QByteArray::fromHex("2C2E"));
        return std::count(heard.begin(), heard.end(), request) > 0;
    };
    QUdpSocket forger;
    for (const QByteArray& sent : {datagram(knownID, 0x73, 65), datagram(newID, 0x73, 65), datagram(knownID, 0x73, 65),
                                   datagram(newID, 0x72, 48)})
        forger.writeDatagram(sent, QHostAddress::LocalHost, port);
    gate.letOne();
    ASSERT_TRUE(test::waitFor([&] { return versionsRequestHeard(); })) << "the new id was never asked";
    gate.open();
    ASSERT_TRUE(test::waitFor([&] { return gate.gatedReports() == 2; }));
    forger.writeDatagram(datagram(knownID, 0x73, 65), QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitFor([&] { return gate.gatedReports() == 3; }));
    EXPECT_EQ(gate.otherReports(), 0) << "the answer sent before the request left confirmed the new id";

    forger.writeDatagram(datagram(newID, 0x72, 48), QHostAddress::LocalHost, port);
    EXPECT_TRUE(test::waitFor([&] { return gate.otherReports() == 1; })) << "an answer after the request left";
}

} // namespace
} // namespace kestrow
