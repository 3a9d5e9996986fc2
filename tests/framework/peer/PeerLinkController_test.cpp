#include "support/InMemorySessionSource.h"
#include "support/LogCapture.h"
#include "support/LoopbackListener.h"
#include "support/PeerFixture.h"
#include "support/ScratchDisk.h"

#include "model/Session.h"
#include "peer/EditOrder.h"
#include "peer/LatestEditsFile.h"
#include "peer/PeerMessages.h"
#include "peer/SenderClock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

using State = PeerRole;

TEST(SmallestFreeKey, TakesTheFirstGap)
{
    struct Case {
        std::set<int> keys;
        int expected;
    };
    for (const Case& c : {Case{{}, 0}, Case{{0}, 1}, Case{{0, 2}, 1}, Case{{0, 1, 2}, 3}, Case{{1, 2}, 0}})
        EXPECT_EQ(PeerLinkController::smallestFreeKey(c.keys), c.expected);
}

TEST(PeerLinkController, AloneBecomesTheServerAfterTheSearchAndPublishesItsPort)
{
    FakeDnsSd dnsSd;
    PeerCopy copy(dnsSd);
    copy.delegates.selected = 0x012C;
    EXPECT_EQ(copy.controller.state(), State::client(false));

    copy.controller.start();
    ASSERT_TRUE(copy.becomes(State::server()));
    ASSERT_TRUE(waitFor([&] { return copy.isPublished(); }));
    EXPECT_EQ(*copy.controller.publishedName(), QStringLiteral("Kestrow"));

    const auto devices = copy.controller.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices.at(0).deviceName, QStringLiteral("test-host"));
    EXPECT_EQ(devices.at(0).controlledMixerID, 0x012C);
    EXPECT_EQ(dnsSd.services().at(QStringLiteral("Kestrow")).port, devices.at(0).devicePort);
    // The heartbeats hear of the role and of this copy's open mixer.
    EXPECT_TRUE(copy.delegates.read([](const auto& d) {
        return d.states.front() == State::client(false) && d.states.back() == State::server()
            && !d.deviceLists.empty() && d.deviceLists.back() == std::vector<std::optional<std::uint16_t>>{0x012C};
    }));

    copy.controller.stop();
    ASSERT_TRUE(copy.becomes(State::client(false)));
    EXPECT_TRUE(waitFor([&] { return dnsSd.services().empty(); }));
}

Session sessionWithData()
{
    Session session;
    session.inputChannels[0] = InputChannel{QStringLiteral("KICK"), ChannelMode::mono, 0};
    session.inputChannels[1] = InputChannel{QStringLiteral("SNARE"), ChannelMode::mono, 1};
    Submix submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, 0}, 200, 127, 255, false}},
                  QStringLiteral("DRUMS"));
    session.submixes = {submix};
    session.mixers = {Mixer(QStringLiteral("Bass"), MixerType::KestrowMixer, 300)};
    return session;
}

TEST(PeerLinkController, AClientJoinsGetsTheInitialSyncAndIsRecordedUnderTheFirstFreeKey)
{
    FakeDnsSd dnsSd;
    PeerCopy server(dnsSd, sessionWithData());
    server.controller.start();
    ASSERT_TRUE(server.becomes(State::server()));
    ASSERT_TRUE(waitFor([&] { return server.isPublished(); }));

    PeerLinkController::Settings slow = patientPeerSettings();
    slow.deviceName = QStringLiteral("stage-left");
    PeerCopy client(dnsSd, Session(), slow);
    client.delegates.selected = 0x0ABC;
    client.controller.start();
    ASSERT_TRUE(client.becomes(State::client(true)));

    ASSERT_TRUE(waitFor([&] {
        return client.delegates.read([](const auto& d) { return !d.mixers.empty(); });
    }));
    client.delegates.read([](const auto& d) {
        ASSERT_EQ(d.channelLists.size(), 1u);
        ASSERT_EQ(d.channelLists[0].size(), static_cast<std::size_t>(Session::defaultInputChannelCount));
        EXPECT_EQ(d.channelLists[0][1].name, QStringLiteral("SNARE"));
        ASSERT_EQ(d.submixLists.size(), 1u);
        EXPECT_EQ(d.submixLists[0].at(0).name, QStringLiteral("DRUMS"));
        EXPECT_EQ(d.mixers.at(0).id, 300);
        EXPECT_EQ(d.mixers.at(0).name, QStringLiteral("Bass"));
    });

    ASSERT_TRUE(waitFor([&] {
        const auto devices = server.controller.devices();
        return devices.count(1) && devices.at(1).deviceName == QStringLiteral("stage-left");
    }));
    EXPECT_EQ(server.controller.devices().at(1).controlledMixerID, 0x0ABC);
    // The focused heartbeat follows the client's open mixer.
    EXPECT_TRUE(server.delegates.read([](const auto& d) {
        return d.deviceLists.back() == std::vector<std::optional<std::uint16_t>>{std::nullopt, 0x0ABC};
    }));

    client.delegates.read([](const auto&) {});
    {
        std::lock_guard lock(client.delegates.mutex);
        client.delegates.selected = 0x0ABD;
    }
    client.controller.selectedMixerChanged();
    EXPECT_TRUE(waitFor([&] { return server.controller.devices().at(1).controlledMixerID == 0x0ABD; }));
}

Session largestSession()
{
    Session session;
    for (std::size_t i = 0; i < peer_messages::maximumMixersInSession; ++i)
        session.mixers.emplace_back(QStringLiteral("M%1").arg(i), MixerType::KestrowMixer,
                                    static_cast<std::uint16_t>(1000 + i));
    return session;
}

// Writing and reading the largest list holds each copy's thread for seconds
// on a loaded sanitizer build, and no heartbeat goes out meanwhile: what is
// checked with it is what arrives, not how soon a silent peer is dropped or
// how fast the list goes.
PeerLinkController::Settings unhurried(PeerLinkController::Settings settings)
{
    settings.keepAlive.silence = std::chrono::seconds(60);
    settings.introductionDeadline = std::chrono::seconds(60);
    return settings;
}

TEST(PeerLinkController, AJoiningClientGetsEveryMixerOfTheLargestSession)
{
    const Session session = largestSession();
    FakeDnsSd dnsSd;
    PeerCopy server(dnsSd, session, unhurried(fastPeerSettings()));
    server.controller.start();
    ASSERT_TRUE(server.becomes(State::server()));
    ASSERT_TRUE(waitFor([&] { return server.isPublished(); }));

    PeerCopy client(dnsSd, Session(), unhurried(patientPeerSettings()));
    client.controller.start();
    constexpr auto listTime = std::chrono::seconds(60);
    ASSERT_TRUE(client.becomes(State::client(true), listTime));
    EXPECT_TRUE(waitFor([&] {
        return client.delegates.read([&](const auto& d) { return d.mixers.size() >= session.mixers.size(); });
    }, listTime));
    client.delegates.read([&](const auto& d) {
        std::set<std::uint16_t> ids;
        for (const Mixer& mixer : d.mixers)
            ids.insert(mixer.id);
        EXPECT_EQ(ids.size(), session.mixers.size());
    });
}

TEST(PeerLinkController, ReadKeysOfClientsThatLeftAreGivenAgain)
{
    FakeDnsSd dnsSd;
    PeerCopy server(dnsSd);
    server.controller.becomeServer();
    EXPECT_EQ(server.controller.state(), State::server());   // at once
    ASSERT_TRUE(waitFor([&] { return server.isPublished(); }));
    const std::uint16_t port = *server.controller.devices().at(0).devicePort;

    auto connect = [&] {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    };
    auto first = connect();
    auto second = connect();
    ASSERT_TRUE(waitFor([&] { return server.controller.devices().size() == 3; }));
    first->abort();
    ASSERT_TRUE(waitFor([&] { return !server.controller.devices().count(1); }));
    auto third = connect();
    ASSERT_TRUE(waitFor([&] { return server.controller.devices().size() == 3; }));
    EXPECT_EQ(server.controller.devices().at(1).devicePort, third->localPort());
    EXPECT_EQ(server.controller.devices().at(2).devicePort, second->localPort());
}

// A dual-stack LAN may resolve the server to an IPv6 address only.
TEST(PeerLinkController, AnIPv6OnlyAnswerIsReachedOverIPv6)
{
    FakeDnsSd dnsSd;
    dnsSd.answerIPv6Only(true);
    PeerLinkController::Settings dualStack = fastPeerSettings();
    dualStack.listenAddress = QHostAddress(QHostAddress::Any);
    PeerCopy server(dnsSd, Session(), dualStack);
    server.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return server.isPublished(); }));
    PeerCopy client(dnsSd, Session(), patientPeerSettings());
    client.controller.start();
    EXPECT_TRUE(client.becomes(State::client(true)));
    EXPECT_TRUE(waitFor([&] { return server.controller.devices().size() == 2; }));
}

// A listener whose accept queue is full: a connection to it stays under way.
class StalledListener {
public:
    StalledListener()
    {
        if (port() == 0)
            return;
        // This fills the queue; later attempts get no answer until it drains.
        filler_.connectToHost(QHostAddress::LocalHost, port());
        filler_.waitForConnected(2000);
    }
    std::uint16_t port() const { return listener_.port(); }
    // Takes the queued connections: the stalled attempt goes through at its next try.
    void drain()
    {
        for (int i = 0; i < 4; ++i) {
            const int accepted = ::accept(listener_.descriptor(), nullptr, nullptr);
            if (accepted >= 0)
                kept_.push_back(accepted);
        }
    }
    void closeAccepted()
    {
        for (const int descriptor : kept_)
            ::close(descriptor);
        kept_.clear();
    }

private:
    LoopbackListener listener_{0};
    QTcpSocket filler_;
    std::vector<int> kept_;
};

// A server as far as a client can tell: it says one heartbeat to every
// connection, and then nothing more (as a server that hangs). A quiet one
// holds its connections without a word until it speaks (as a copy that
// published ahead of serving).
class OneWordServer {
public:
    enum class Start { speaking, quiet };
    explicit OneWordServer(Start start = Start::speaking) : speaking_(start == Start::speaking)
    {
        listener_.listen(QHostAddress::LocalHost);
        QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
            while (listener_.hasPendingConnections()) {
                accepted_.emplace_back(listener_.nextPendingConnection());
                if (speaking_)
                    sayOneWord(*accepted_.back());
            }
        });
    }
    void speak()
    {
        speaking_ = true;
        for (auto& connection : accepted_)
            sayOneWord(*connection);
    }
    std::uint16_t port() const { return listener_.serverPort(); }
    std::size_t connections() const { return accepted_.size(); }
    // What the copies sent on the first connection.
    QByteArray heardOnFirst()
    {
        if (accepted_.empty())
            return {};
        accepted_.front()->waitForReadyRead(20);
        heard_ += accepted_.front()->readAll();
        return heard_;
    }

private:
    static void sayOneWord(QTcpSocket& connection)
    {
        connection.write(peer_messages::frame(AppDevice::PacketType::heartbeat));
    }

    QTcpServer listener_;
    std::vector<std::unique_ptr<QTcpSocket>> accepted_;
    QByteArray heard_;
    bool speaking_;
};

TEST(PeerLinkController, AConnectionUnderWayWhenTheSearchEndsIsDropped)
{
    FakeDnsSd dnsSd;
    StalledListener listener;
    ASSERT_NE(listener.port(), 0);
    // Named after ours, so that the copy, once server, has no lower server to yield to.
    dnsSd.announce(QStringLiteral("Kestrow stalled"), listener.port());
    PeerCopy copy(dnsSd);   // searches 300 ms
    copy.controller.start();
    ASSERT_TRUE(copy.becomes(State::server()));
    listener.drain();
    // The attempt's next try would have completed by now.
    QThread::msleep(2500);
    listener.drain();
    EXPECT_EQ(copy.controller.state(), State::server());
    EXPECT_TRUE(copy.delegates.read([](const auto& d) {
        return std::count(d.states.begin(), d.states.end(), State::client(true)) == 0;
    }));
    listener.closeAccepted();
}

// The last part of the search overlaps the network's probing of our name: the
// name stands when the copy serves, and a copy that found it meanwhile is
// held until then.
TEST(PeerLinkController, ASearchingCopyPublishesAheadAndServesUnderThatName)
{
    FakeDnsSd dnsSd;
    PeerLinkController::Settings early = patientPeerSettings();
    early.publishAhead = early.searchPeriod - std::chrono::milliseconds(100);
    PeerCopy first(dnsSd, Session(), early);
    first.controller.start();
    ASSERT_TRUE(waitFor([&] { return dnsSd.services().count(QStringLiteral("Kestrow")) == 1; }));
    EXPECT_EQ(first.controller.state(), State::client(false));
    EXPECT_FALSE(first.isPublished());

    PeerCopy second(dnsSd, Session(), patientPeerSettings());
    second.controller.start();
    QThread::msleep(300);   // found and connected by then, and held
    EXPECT_EQ(second.controller.state(), State::client(false));

    first.controller.becomeServer();   // as the end of its search does
    EXPECT_EQ(first.controller.publishedName(), QStringLiteral("Kestrow"));
    EXPECT_TRUE(second.becomes(State::client(true)));
    EXPECT_TRUE(waitFor([&] { return first.controller.devices().size() == 2; }));
    // Joining a server withdraws what the client had published ahead.
    EXPECT_EQ(dnsSd.services().size(), 1u);
}

// Two copies whose searches end together: the one whose search ended first
// dropped its attempt to the other, which serves a moment later. It is asked
// at once, not when the mark of a dropped attempt ends, and joined.
TEST(PeerLinkController, AnAttemptDroppedWhenTheSearchEndsIsAskedAgainAtOnce)
{
    FakeDnsSd dnsSd;
    OneWordServer later(OneWordServer::Start::quiet);
    ASSERT_NE(later.port(), 0);
    dnsSd.announce(QStringLiteral("Kestrow"), later.port());
    PeerLinkController::Settings settings = fastPeerSettings();
    settings.refusedRecheck = std::chrono::seconds(60);
    PeerCopy copy(dnsSd, Session(), settings);
    copy.controller.start();
    ASSERT_TRUE(copy.becomes(State::server()));
    ASSERT_TRUE(waitFor([&] { return copy.isPublished(); }));
    EXPECT_EQ(*copy.controller.publishedName(), QStringLiteral("Kestrow #2"));

    later.speak();
    EXPECT_TRUE(copy.becomes(State::client(true), std::chrono::seconds(5)));
}

// A name that refused us answers later at another endpoint without being
// announced anew: a new server under the old name, or, after a collision, the
// live server behind a name whose loser's record (withdrawn without a goodbye,
// our own among them) answered first. It is joined, while this copy searches
// and once it has become a server.
TEST(PeerLinkController, ANameThatRefusedIsTriedAgainWhenItAnswersElsewhere)
{
    for (const bool serving : {false, true}) {
        SCOPED_TRACE(serving ? "serving" : "searching");
        FakeDnsSd dnsSd;
        std::uint16_t closedPort = 0;
        {
            QTcpServer gone;
            ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
            closedPort = gone.serverPort();
        }
        dnsSd.announce(QStringLiteral("Kestrow"), closedPort);
        PeerCopy copy(dnsSd, Session(), serving ? fastPeerSettings() : patientPeerSettings());
        copy.controller.start();
        if (serving) {
            ASSERT_TRUE(copy.becomes(State::server()));
            ASSERT_TRUE(waitFor([&] { return copy.isPublished(); }));
        } else {
            QThread::msleep(500);   // refused by then
            EXPECT_EQ(copy.controller.state(), State::client(false));
        }

        OneWordServer live;
        ASSERT_NE(live.port(), 0);
        dnsSd.repoint(QStringLiteral("Kestrow"), live.port());
        EXPECT_TRUE(copy.becomes(State::client(true), std::chrono::seconds(5)));
    }
}

// The copy heard the one channel renamed "LEAD", and last the mixer moved to group 4.
bool heardLeadThenTheMixerMoved(const PeerCopy& copy)
{
    return waitFor([&] {
        return copy.delegates.read([](const auto& d) {
            return d.channels.size() == 1 && d.channels[0].name == QStringLiteral("LEAD") && !d.mixers.empty()
                && d.mixers.back().group == 4;
        });
    });
}

TEST(PeerLinkController, EditsMadeWhileSearchingReachTheOthersAfterTheSync)
{
    FakeDnsSd dnsSd;
    PeerCopy late(dnsSd, Session(), patientPeerSettings());
    late.controller.start();
    late.controller.sendChannelName(InputChannel{QStringLiteral("LEAD"), ChannelMode::mono, 3});
    Mixer moved(QStringLiteral("Bass"), MixerType::KestrowMixer, 300);
    moved.group = 4;
    late.controller.sendMixer(moved);

    PeerCopy server(dnsSd, sessionWithData());
    server.controller.becomeServer();
    ASSERT_TRUE(late.becomes(State::client(true)));
    for (PeerCopy* copy : {&server, &late})
        EXPECT_TRUE(heardLeadThenTheMixerMoved(*copy));
    // The edits came after the sync, so they stand on the late copy too.
    EXPECT_TRUE(late.delegates.read([](const auto& d) { return d.channelLists.size() == 1 && d.mixerMessages == 2; }));
}

TEST(PeerLinkController, AServerThatFallsSilentIsLeftAndNotYieldedTo)
{
    FakeDnsSd dnsSd;
    OneWordServer hung;
    ASSERT_NE(hung.port(), 0);
    dnsSd.announce(QStringLiteral("Kestrow"), hung.port());
    PeerLinkController::Settings settings = fastPeerSettings();
    settings.keepAlive.heartbeat = std::chrono::milliseconds(100);
    settings.keepAlive.silence = std::chrono::milliseconds(500);
    settings.silentServerGrace = std::chrono::seconds(60);
    PeerCopy copy(dnsSd, Session(), settings);
    copy.controller.start();
    ASSERT_TRUE(copy.becomes(State::client(true)));
    // Heartbeats arrive, and the silence ends the connection.
    EXPECT_TRUE(waitFor([&] { return hung.heardOnFirst().contains(QByteArray("\r\n\r\n\x00\r\n\r\n", 9)); }));
    ASSERT_TRUE(copy.becomes(State::server()));
    ASSERT_TRUE(waitFor([&] { return copy.isPublished(); }));
    EXPECT_EQ(*copy.controller.publishedName(), QStringLiteral("Kestrow #2"));
    QThread::msleep(500);
    EXPECT_EQ(copy.controller.state(), State::server());
}

// A hung server's system still takes connections: one that never speaks is
// never joined, and what was edited meanwhile waits for a server that does.
TEST(PeerLinkController, AServerThatNeverSpeaksIsNotJoined)
{
    FakeDnsSd dnsSd;
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    dnsSd.announce(QStringLiteral("Kestrow"), mute.serverPort());
    PeerCopy copy(dnsSd, Session(), patientPeerSettings());
    copy.controller.start();
    copy.controller.sendChannelName(InputChannel{QStringLiteral("LEAD"), ChannelMode::mono, 3});
    ASSERT_TRUE(waitFor([&] { return mute.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> accepted(mute.nextPendingConnection());
    QThread::msleep(300);
    EXPECT_EQ(copy.controller.state(), State::client(false));
    accepted->waitForReadyRead(50);
    EXPECT_TRUE(accepted->readAll().isEmpty()) << "nothing is sent before the server speaks";
}

TEST(PeerLinkController, HandOverMakesTheClientServerAndTheOldServerRejoins)
{
    FakeDnsSd dnsSd;
    PeerCopy first(dnsSd);
    first.controller.start();
    ASSERT_TRUE(first.becomes(State::server()));
    ASSERT_TRUE(waitFor([&] { return first.isPublished(); }));
    PeerCopy second(dnsSd, Session(), patientPeerSettings());
    second.controller.start();
    ASSERT_TRUE(second.becomes(State::client(true)));

    second.controller.becomeServer();
    EXPECT_EQ(second.controller.state(), State::server());
    // The request reaches the old server, which steps down and joins after its pause.
    ASSERT_TRUE(first.becomes(State::client(false)));
    EXPECT_TRUE(first.becomes(State::client(true)));
    EXPECT_TRUE(waitFor([&] { return second.controller.devices().size() == 2; }));
    EXPECT_TRUE(second.isPublished());
}

// The server asked to hand over may still publish its name when the asking
// copy publishes (busy writing a large sync, it reads the request late): the
// collision is no reason to yield to it and leave the network without a server.
TEST(PeerLinkController, ACopyThatAskedToServeNeverYieldsToTheServerItAsked)
{
    FakeDnsSd dnsSd;
    dnsSd.reportCollisions(true);
    OneWordServer busy;   // reads the request only later, or never
    ASSERT_NE(busy.port(), 0);
    dnsSd.announce(QStringLiteral("Kestrow"), busy.port());
    PeerCopy copy(dnsSd, Session(), patientPeerSettings());
    copy.controller.start();
    ASSERT_TRUE(copy.becomes(State::client(true)));

    copy.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return copy.isPublished(); }));
    copy.controller.devices();   // the peer queue has done what the collision set off
    EXPECT_EQ(copy.controller.state(), State::server());
    EXPECT_EQ(*copy.controller.publishedName(), QStringLiteral("Kestrow #2"));
    EXPECT_TRUE(copy.delegates.read([](const auto& d) { return d.states.back() == State::server(); }));
    EXPECT_TRUE(waitFor([&] { return busy.heardOnFirst().contains(QByteArray("\x02\r\n\r\n", 5)); }));
}

// A server that stepped down searches afresh and may not hear the copy that
// asked (busy taking the rest of a large sync) before its search ends: it
// goes on looking rather than serve again and take the role back under the
// smaller name.
TEST(PeerLinkController, AServerThatSteppedDownWaitsForTheCopyThatAskedRatherThanServeAgain)
{
    test::LogCapture log("kestrow.peer");
    FakeDnsSd dnsSd;
    PeerCopy old(dnsSd);
    old.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return old.isPublished(); }));
    OneWordServer asking(OneWordServer::Start::quiet);
    ASSERT_NE(asking.port(), 0);
    dnsSd.announce(QStringLiteral("Kestrow #2"), asking.port());
    QTcpSocket request;
    request.connectToHost(QHostAddress::LocalHost, *old.controller.devices().at(0).devicePort);
    ASSERT_TRUE(request.waitForConnected(5000));
    request.write(peer_messages::frame(AppDevice::PacketType::requestToBecomeServer));

    ASSERT_TRUE(waitFor([&] { return log.contains(QtInfoMsg, QStringLiteral("Still looking for the copy")); }));
    EXPECT_TRUE(old.delegates.read([](const auto& d) { return d.states.back() != State::server(); }));
    asking.speak();
    EXPECT_TRUE(old.becomes(State::client(true)));
}

// Asks `server` to hand over, as a copy that then loses its link without a
// goodbye (a power cut): its record, published at `gone`, stays in the caches
// and a connection there is never answered, or it cannot even be looked up.
enum class Gone { connectionUnanswered, lookupUnanswered };
void askAndVanish(PeerCopy& server, FakeDnsSd& dnsSd, const StalledListener& gone, Gone how, QTcpSocket& request)
{
    dnsSd.announce(QStringLiteral("Kestrow #2"), gone.port());
    if (how == Gone::lookupUnanswered)
        dnsSd.failLookups(QStringLiteral("Kestrow #2"));
    request.connectToHost(QHostAddress::LocalHost, *server.controller.devices().at(0).devicePort);
    ASSERT_TRUE(request.waitForConnected(5000));
    request.write(peer_messages::frame(AppDevice::PacketType::requestToBecomeServer));
    ASSERT_TRUE(request.waitForBytesWritten(5000));
}

// The server that stepped down stops looking for the copy that asked once a
// connection to it, or a lookup of it, goes unanswered, and serves again,
// rather than search while the gone copy's record lingers (130 s).
TEST(PeerLinkController, AServerThatSteppedDownForACopyWhoseHostWentServesAgain)
{
    for (const Gone how : {Gone::connectionUnanswered, Gone::lookupUnanswered}) {
        SCOPED_TRACE(how == Gone::connectionUnanswered ? "connection unanswered" : "lookup unanswered");
        FakeDnsSd dnsSd;
        PeerCopy old(dnsSd);
        old.controller.becomeServer();
        ASSERT_TRUE(waitFor([&] { return old.isPublished(); }));
        StalledListener gone;
        ASSERT_NE(gone.port(), 0);
        QTcpSocket request;
        askAndVanish(old, dnsSd, gone, how, request);

        ASSERT_TRUE(old.becomes(State::client(false)));
        EXPECT_TRUE(old.becomes(State::server(), std::chrono::seconds(30)));
    }
}

// With a third copy, which serves once its own search ends, the server that
// stepped down joins it rather than go on waiting for the gone copy.
TEST(PeerLinkController, AServerThatSteppedDownForACopyWhoseHostWentJoinsTheCopyThatServes)
{
    FakeDnsSd dnsSd;
    PeerCopy old(dnsSd);
    old.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return old.isPublished(); }));
    // It searches longer than the old server pauses, so the old server looks
    // for the gone copy before this one publishes.
    PeerLinkController::Settings settings = fastPeerSettings();
    settings.searchPeriod = std::chrono::seconds(2);
    settings.publishAhead = std::chrono::milliseconds(0);
    PeerCopy third(dnsSd, Session(), settings);
    third.controller.start();
    ASSERT_TRUE(third.becomes(State::client(true)));
    StalledListener gone;
    ASSERT_NE(gone.port(), 0);
    QTcpSocket request;
    askAndVanish(old, dnsSd, gone, Gone::connectionUnanswered, request);

    ASSERT_TRUE(old.becomes(State::client(false)));
    ASSERT_TRUE(third.becomes(State::server()));
    EXPECT_TRUE(old.becomes(State::client(true), std::chrono::seconds(30)));
    EXPECT_EQ(third.controller.state(), State::server());
}

// A connection to a host that is gone is given up within the silence bound,
// not after the system's own tries (minutes).
TEST(PeerLinkController, AConnectionToAHostThatNeverAnswersIsGivenUp)
{
    test::LogCapture log("kestrow.peer");
    FakeDnsSd dnsSd;
    StalledListener gone;
    ASSERT_NE(gone.port(), 0);
    dnsSd.announce(QStringLiteral("Kestrow"), gone.port());
    PeerCopy copy(dnsSd, Session(), patientPeerSettings());
    copy.controller.start();
    EXPECT_TRUE(waitFor(
        [&] { return log.contains(QtWarningMsg, QStringLiteral("did not take the connection in time")); },
        std::chrono::seconds(30)));
    EXPECT_EQ(copy.controller.state(), State::client(false));
}

// Two clients asked to serve at once, and the one whose publication was
// renamed finds the other under the old server's name: that name is no
// longer the old server's (it went without the browsers hearing it), and the
// copy yields to the one now holding it, rather than pass over it for a minute.
TEST(PeerLinkController, ACopyThatAskedToServeYieldsToAnotherThatNowHoldsTheOldServersName)
{
    FakeDnsSd dnsSd;
    OneWordServer old;
    ASSERT_NE(old.port(), 0);
    dnsSd.announce(QStringLiteral("Kestrow"), old.port());
    PeerCopy asker(dnsSd, Session(), patientPeerSettings());
    asker.controller.start();
    ASSERT_TRUE(asker.becomes(State::client(true)));
    asker.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return asker.controller.publishedName() == QStringLiteral("Kestrow #2"); }));

    dnsSd.forget(QStringLiteral("Kestrow"));
    PeerCopy other(dnsSd, Session(), patientPeerSettings());
    other.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return other.controller.publishedName() == QStringLiteral("Kestrow"); }));

    EXPECT_TRUE(asker.becomes(State::client(true), std::chrono::seconds(30)));
    EXPECT_EQ(other.controller.state(), State::server());
    EXPECT_TRUE(waitFor([&] { return other.controller.devices().size() == 2; }));
}

// An edit the old server sends after the asking copy's sync, before it reads
// the request, is not taken from the connection that copy left: the old
// server sends it again once it has joined the new one.
TEST(PeerLinkController, AnEditMadeOnTheServerAsItHandsOverReachesTheNewServer)
{
    FakeDnsSd dnsSd;
    PeerCopy first(dnsSd, Session(), patientPeerSettings());
    first.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return first.isPublished(); }));
    PeerCopy second(dnsSd, Session(), patientPeerSettings());
    second.controller.start();
    ASSERT_TRUE(second.becomes(State::client(true)));

    // In one step of the old server: it reads the request only afterwards.
    first.controller.inOrder([&] {
        second.controller.becomeServer();
        first.controller.sendChannelName(InputChannel{QStringLiteral("LATE"), ChannelMode::mono, 3});
    });
    ASSERT_TRUE(first.becomes(State::client(true)));
    EXPECT_TRUE(waitFor([&] {
        return second.delegates.read([](const auto& d) {
            return !d.channels.empty() && d.channels.back().name == QStringLiteral("LATE");
        });
    }));
    EXPECT_EQ(second.controller.state(), State::server());
}

// The request goes out while most of the server's sync is still on its way:
// it must reach the server all the same.
TEST(PeerLinkController, AHandOverAskedDuringTheSyncOfTheLargestSessionReachesTheServer)
{
    FakeDnsSd dnsSd;
    // Once it steps down, the old server searches until it finds the new one,
    // which may take seconds to answer while it reads the rest of the sync.
    PeerCopy first(dnsSd, largestSession(), unhurried(patientPeerSettings()));
    first.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return first.isPublished(); }));
    PeerCopy second(dnsSd, Session(), unhurried(patientPeerSettings()));
    second.controller.start();
    constexpr auto listTime = std::chrono::seconds(60);
    ASSERT_TRUE(second.becomes(State::client(true), listTime));

    second.controller.becomeServer();
    EXPECT_EQ(second.controller.state(), State::server());
    ASSERT_TRUE(first.becomes(State::client(false), listTime));
    EXPECT_TRUE(first.becomes(State::client(true), listTime));
    EXPECT_TRUE(waitFor([&] { return second.controller.devices().size() == 2; }, listTime));
    // The new server serves the whole session, not the pages read before it asked.
    EXPECT_TRUE(waitFor(
        [&] {
            return second.delegates.read([](const auto& d) {
                std::set<std::uint16_t> ids;
                for (const Mixer& mixer : d.mixers)
                    ids.insert(mixer.id);
                return ids.size() == peer_messages::maximumMixersInSession;
            });
        },
        listTime));
}

TEST(PeerLinkController, ResigningIsCancelledByBecomingServerAgain)
{
    FakeDnsSd dnsSd;
    PeerLinkController::Settings settings = fastPeerSettings();
    settings.resignRestartDelay = std::chrono::seconds(60);
    PeerCopy copy(dnsSd, Session(), settings);
    copy.controller.resignServer();   // not the server: nothing
    copy.controller.becomeServer();
    copy.controller.becomeServer();   // already: nothing
    copy.controller.resignServer();
    ASSERT_TRUE(copy.becomes(State::client(false)));
    copy.controller.becomeServer();
    EXPECT_EQ(copy.controller.state(), State::server());
    EXPECT_TRUE(waitFor([&] { return copy.isPublished(); }));
}

TEST(PeerLinkController, AFailedPublicationIsRetriedUntilTheServerCanBeFound)
{
    FakeDnsSd dnsSd;
    dnsSd.failPublications(2);
    PeerLinkController::Settings settings = fastPeerSettings();
    settings.publishAhead = std::chrono::milliseconds(0);   // every publication on serving
    PeerCopy copy(dnsSd, Session(), settings);
    copy.controller.becomeServer();
    // Each failure stops the link and starts a new search, which ends in a new attempt.
    EXPECT_TRUE(waitFor([&] { return copy.isPublished(); }));
    EXPECT_EQ(copy.controller.state(), State::server());
    EXPECT_TRUE(copy.delegates.read([](const auto& d) {
        return std::count(d.states.begin(), d.states.end(), State::server()) == 3;
    }));
}

TEST(PeerLinkController, TwoServersSettleOnOne)
{
    FakeDnsSd dnsSd;
    PeerCopy first(dnsSd);
    // Once it yields it searches until it finds the other, however late the
    // answer comes on a loaded machine, instead of serving again after 300 ms.
    PeerCopy second(dnsSd, Session(), patientPeerSettings());
    first.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return first.isPublished(); }));
    second.controller.becomeServer();   // publishes as "Kestrow #2"
    // The greater name yields and joins the other.
    EXPECT_TRUE(second.becomes(State::client(true)));
    EXPECT_EQ(first.controller.state(), State::server());
    EXPECT_TRUE(waitFor([&] { return first.controller.devices().size() == 2; }));
    // The yielding copy withdraws its publication on its own thread, maybe after it joined.
    EXPECT_TRUE(waitFor([&] { return dnsSd.services().size() == 1u; }));
    EXPECT_EQ(dnsSd.services().count(QStringLiteral("Kestrow")), 1u);
}

// The sync of the server it yields to would undo what was edited on the
// yielding one: those edits are sent after it. Mixer records are not: the rig
// reports its mixers to the new server, and an old record would bring an old mix.
TEST(PeerLinkController, EditsMadeOnAServerThatYieldsReachTheOthers)
{
    FakeDnsSd dnsSd;
    PeerCopy first(dnsSd, sessionWithData());
    first.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return first.isPublished(); }));
    PeerCopy second(dnsSd, Session(), patientPeerSettings());
    const Mixer rewired(QStringLiteral("Drums"), MixerType::KestrowMixer, 301);
    const Mixer renamed(QStringLiteral("Wedge"), MixerType::KestrowMixer, 300);
    second.controller.inOrder([&] {
        second.controller.becomeServer();   // publishes as "Kestrow #2"
        ASSERT_EQ(second.controller.state(), State::server());
        second.controller.sendChannelName(InputChannel{QStringLiteral("LEAD"), ChannelMode::mono, 3});
        second.controller.sendMixer(rewired);
        second.controller.sendMixerName(renamed);
    });
    ASSERT_TRUE(second.becomes(State::client(true)));
    for (PeerCopy* copy : {&first, &second}) {
        EXPECT_TRUE(waitFor([&] {
            return copy->delegates.read([](const auto& d) {
                return d.channels.size() == 1 && d.channels[0].name == QStringLiteral("LEAD");
            });
        }));
    }
    // A rename travels on as the name alone.
    EXPECT_TRUE(waitFor([&] {
        return first.delegates.read([](const auto& d) {
            return d.mixerNames == std::vector<std::pair<std::uint16_t, QString>>{{300, QStringLiteral("Wedge")}};
        });
    }));
    EXPECT_TRUE(first.delegates.read([](const auto& d) { return d.mixers.empty(); }));
}

TEST(PeerLinkController, AClientLeavesOnlyWhenItsOwnServerGoes)
{
    FakeDnsSd dnsSd;
    PeerCopy server(dnsSd);
    server.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return server.isPublished(); }));
    PeerCopy client(dnsSd, Session(), patientPeerSettings());
    client.controller.start();
    ASSERT_TRUE(client.becomes(State::client(true)));

    dnsSd.announce(QStringLiteral("Other"), 1);
    dnsSd.withdraw(QStringLiteral("Other"));
    client.controller.devices();   // the client has handled both announcements
    EXPECT_EQ(client.controller.state(), State::client(true));
    server.controller.stop();
    EXPECT_TRUE(client.becomes(State::client(false)));
}

// After a collision the caches may for a while give only the loser's own
// withdrawn record for the name: the copy that yielded keeps looking for the
// server it yielded to, and does not serve beside it.
TEST(PeerLinkController, ACopyThatYieldedLooksForTheOtherServerInsteadOfServing)
{
    LogCapture log("kestrow.peer");
    FakeDnsSd dnsSd;
    PeerLinkController::Settings settings = fastPeerSettings();
    settings.publishAhead = std::chrono::milliseconds(0);
    PeerCopy copy(dnsSd, Session(), settings);
    copy.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return copy.controller.publishedName() == QStringLiteral("Kestrow"); }));
    dnsSd.collide(QStringLiteral("Kestrow"));
    ASSERT_TRUE(copy.becomes(State::client(false)));
    const std::size_t yieldedAt = copy.delegates.read([](const auto& d) { return d.states.size(); });
    // It withdraws its own publication on its thread; the other's must come after.
    ASSERT_TRUE(waitFor([&] { return dnsSd.services().count(QStringLiteral("Kestrow")) == 0; }));

    // Found, but no resolve answers. A copy that renamed its own withdrawn record
    // browses afresh and hears only what is found after that, so the other server
    // is found again until the copy has looked for it twice, as a cache would answer.
    ASSERT_TRUE(waitFor([&] {
        const auto entries = log.entries();
        const bool lookedTwice = std::count_if(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.message.startsWith(QStringLiteral("Still looking for"));
        }) >= 2;
        if (!lookedTwice) {
            dnsSd.announce(QStringLiteral("Kestrow"), 1);
            dnsSd.forget(QStringLiteral("Kestrow"));
        }
        return lookedTwice;
    }));
    OneWordServer winner;
    ASSERT_NE(winner.port(), 0);
    dnsSd.announce(QStringLiteral("Kestrow"), winner.port());
    EXPECT_TRUE(copy.becomes(State::client(true)));
    copy.delegates.read([&](const auto& d) {
        EXPECT_EQ(std::count(d.states.begin() + static_cast<std::ptrdiff_t>(yieldedAt), d.states.end(), State::server()), 0);
    });
}

// The log says the service started only once it has.
TEST(PeerLinkController, WithoutDnsSdTheCopyServesAloneAndPublishesWhenItIsBack)
{
    LogCapture log("kestrow.peer");
    FakeDnsSd dnsSd;
    dnsSd.setAvailable(false);
    PeerCopy copy(dnsSd);
    copy.controller.start();
    ASSERT_TRUE(copy.becomes(State::server()));
    EXPECT_FALSE(copy.isPublished());
    EXPECT_EQ(log.count(QStringLiteral("Bonjour service started")), 0);
    dnsSd.setAvailable(true);
    EXPECT_TRUE(waitFor([&] { return copy.isPublished(); }));
    EXPECT_EQ(copy.controller.state(), State::server());
    EXPECT_EQ(log.count(QStringLiteral("Bonjour service started")), 1);
}

// A mark on a server that did not answer us lasts its grace: once that has
// run out, a collision on the name is yielded to.
TEST(PeerLinkController, AServerYieldsOnACollisionWithANameWhoseMarkHasRunOut)
{
    FakeDnsSd dnsSd;
    auto refusing = std::make_unique<QTcpServer>();
    ASSERT_TRUE(refusing->listen(QHostAddress::LocalHost));
    dnsSd.announce(QStringLiteral("Kestrow"), refusing->serverPort());
    PeerLinkController::Settings settings = patientPeerSettings();
    settings.refusedRecheck = std::chrono::milliseconds(100);
    PeerCopy copy(dnsSd, Session(), settings);
    copy.controller.start();
    // It takes our connection and goes before it has said a word: marked.
    ASSERT_TRUE(waitFor([&] { return refusing->hasPendingConnections(); }));
    refusing.reset();
    dnsSd.forget(QStringLiteral("Kestrow"));
    copy.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return copy.controller.publishedName() == QStringLiteral("Kestrow"); }));
    QThread::msleep(300);   // past the mark's grace

    dnsSd.collide(QStringLiteral("Kestrow"));
    EXPECT_TRUE(copy.becomes(State::client(false)));
}

// A client's change reaches the server, which applies it and sends it to every
// client, the sender included.
TEST(PeerLinkController, TheServerRelaysEveryChangeToEveryClient)
{
    FakeDnsSd dnsSd;
    const Submix submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, 5}, 10, 20, 30, false}},
                        QStringLiteral("VOX"));
    // The copies hold what the client edits, as they would once that was made.
    Session held;
    held.submixes = {Submix(submix.slotList, QStringLiteral("OLD"))};
    held.mixers = {Mixer(QStringLiteral("Old"), MixerType::KestrowMixer, 301)};
    PeerCopy server(dnsSd, held);
    server.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return server.isPublished(); }));
    const PeerLinkController::Settings slow = patientPeerSettings();
    PeerCopy a(dnsSd, held, slow);
    PeerCopy b(dnsSd, held, slow);
    a.controller.start();
    b.controller.start();
    ASSERT_TRUE(a.becomes(State::client(true)));
    ASSERT_TRUE(b.becomes(State::client(true)));
    ASSERT_TRUE(waitFor([&] { return server.controller.devices().size() == 3; }));

    a.controller.sendChannelName(InputChannel{QStringLiteral("GTR"), ChannelMode::mono, 7});
    a.controller.sendSubmix(submix);
    a.controller.removeSubmix(submix);
    Mixer mixer(QStringLiteral("Old"), MixerType::KestrowMixer, 301);
    mixer.group = 4;
    a.controller.sendMixer(mixer);

    for (PeerCopy* copy : {&server, &a, &b}) {
        EXPECT_TRUE(waitFor([&] {
            return copy->delegates.read([](const auto& d) {
                return d.channels.size() == 1 && d.submixes.size() == 1 && d.removed.size() == 1
                    && !d.mixers.empty() && d.mixers.back().group == 4;
            });
        }));
        copy->delegates.read([&](const auto& d) {
            EXPECT_EQ(d.channels[0].name, QStringLiteral("GTR"));
            EXPECT_EQ(d.channels[0].channelNumber, 7);
            EXPECT_EQ(d.submixes[0].name, QStringLiteral("VOX"));
            EXPECT_EQ(d.removed[0], submix);
        });
    }

    // A change made on the server goes straight to the clients.
    server.controller.sendChannelName(InputChannel{QStringLiteral("BASS"), ChannelMode::mono, 8});
    for (PeerCopy* copy : {&a, &b})
        EXPECT_TRUE(waitFor([&] { return copy->delegates.read([](const auto& d) { return d.channels.size() == 2; }); }));
    EXPECT_EQ(server.delegates.read([](const auto& d) { return d.channels.size(); }), 1u);
}

PeerLinkController::Settings withClockAhead(PeerLinkController::Settings settings, std::chrono::minutes ahead)
{
    settings.wallClock = [ahead] {
        return QDateTime::currentMSecsSinceEpoch() + std::chrono::milliseconds(ahead).count();
    };
    return settings;
}

bool lastChannelHeard(const PeerCopy& copy, const QString& name)
{
    return waitFor([&] {
        return copy.delegates.read([&](const auto& d) { return !d.channels.empty() && d.channels.back().name == name; });
    });
}

// The copies' clocks are minutes apart, as their users set them: a rename
// made while a copy searches, after the server's own, still stands on both.
TEST(PeerLinkController, ALaterEditStandsWhicheverCopysClockRunsAhead)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::chrono::minutes serverAhead;
        std::chrono::minutes clientAhead;
    };
    for (const Case& c : {Case{"server 5 min ahead", 5min, 0min}, Case{"client 5 min behind", 0min, -5min}}) {
        SCOPED_TRACE(c.name);
        FakeDnsSd dnsSd;
        dnsSd.setAvailable(false);   // they meet once both renames are made
        PeerCopy server(dnsSd, Session(), withClockAhead(fastPeerSettings(), c.serverAhead));
        server.controller.becomeServer();
        server.controller.sendChannelName(InputChannel{QStringLiteral("EARLY"), ChannelMode::mono, 3});
        PeerCopy client(dnsSd, Session(), withClockAhead(patientPeerSettings(), c.clientAhead));
        client.controller.start();
        client.controller.sendChannelName(InputChannel{QStringLiteral("LATE"), ChannelMode::mono, 3});
        server.controller.devices();   // the server has made its rename
        dnsSd.setAvailable(true);
        ASSERT_TRUE(client.becomes(State::client(true)));
        EXPECT_TRUE(lastChannelHeard(server, QStringLiteral("LATE")));
        EXPECT_TRUE(lastChannelHeard(client, QStringLiteral("LATE")));
    }
}

// A server that speaks the peer protocol only so far: it sends an empty sync,
// answers the first edit a client sends to that client alone, and dies.
class ServerDyingAfterOneAnswer {
public:
    ServerDyingAfterOneAnswer()
    {
        listener_.listen(QHostAddress::LocalHost);
        QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
            client_.reset(listener_.nextPendingConnection());
            for (auto type : {AppDevice::PacketType::channelNames, AppDevice::PacketType::submixes,
                              AppDevice::PacketType::mixers})
                client_->write(peer_messages::frame(type, QByteArray("[]")));
        });
    }
    std::uint16_t port() const { return listener_.serverPort(); }
    // Once the client's first edit of `type` has come: `answer` to it, or
    // without one that edit passed back.
    bool answerFirstEdit(AppDevice::PacketType type, const std::optional<QByteArray>& answer = std::nullopt)
    {
        QByteArray heard;
        qsizetype start = -1;
        const bool found = waitFor([&] {
            if (client_) {
                client_->waitForReadyRead(5);
                heard += client_->readAll();
            }
            start = heard.indexOf(QByteArray(1, static_cast<char>(type)) + '{');
            return start >= 0 && heard.indexOf("\r\n\r\n", start) > start;
        });
        if (!found)
            return false;
        client_->write(answer.value_or(heard.mid(start, heard.indexOf("\r\n\r\n", start) + 4 - start)));
        client_->waitForBytesWritten(5000);
        return true;
    }
    void die()
    {
        client_->abort();
        listener_.close();
    }

private:
    QTcpServer listener_;
    std::unique_ptr<QTcpSocket> client_;
};

// The copy that becomes the next server never heard the edit: the sender,
// which saw it come back, sends it again. So it does when its server passed
// on an older edit of the thing before reading ours (it steps down or dies
// with ours unread): ours is laid over the session again.
TEST(PeerLinkController, AClientsEditReachesTheNextServerWhateverItsDyingServerAnswered)
{
    using namespace std::chrono_literals;
    const auto renamed = [](const char* name) {
        return peer_messages::frame(AppDevice::PacketType::channelName,
                                    InputChannel{QString::fromLatin1(name), ChannelMode::mono, 3}.toJson());
    };
    struct Case {
        const char* name;
        std::optional<QByteArray> answer;   // none: the edit passed back
        const char* heardFirst;
    };
    for (const Case& c : {
             Case{"the edit passed back", std::nullopt, "LEAD"},
             Case{"an older edit passed on before reading ours",
                  peer_messages::stampedFrame(renamed("OLDER"), QDateTime::currentMSecsSinceEpoch() - 10'000, 10s,
                                              SenderClock::bootClock()),
                  "OLDER"},
         }) {
        SCOPED_TRACE(c.name);
        FakeDnsSd dnsSd;
        ServerDyingAfterOneAnswer dying;
        ASSERT_NE(dying.port(), 0);
        dnsSd.announce(QStringLiteral("Kestrow"), dying.port());
        PeerCopy client(dnsSd, Session(), patientPeerSettings());
        client.controller.start();
        ASSERT_TRUE(client.becomes(State::client(true)));
        client.controller.sendChannelName(InputChannel{QStringLiteral("LEAD"), ChannelMode::mono, 3});
        ASSERT_TRUE(dying.answerFirstEdit(AppDevice::PacketType::channelName, c.answer));
        ASSERT_TRUE(lastChannelHeard(client, QString::fromLatin1(c.heardFirst)));
        dnsSd.withdraw(QStringLiteral("Kestrow"));
        dying.die();
        ASSERT_TRUE(client.becomes(State::client(false)));
        EXPECT_TRUE(lastChannelHeard(client, QStringLiteral("LEAD")));

        PeerCopy next(dnsSd);
        next.controller.becomeServer();
        ASSERT_TRUE(client.becomes(State::client(true)));
        EXPECT_TRUE(lastChannelHeard(next, QStringLiteral("LEAD")));
    }
}

// A client that finds its servers through a lookup of its own, which the test
// cuts and gives again.
class CutOffClient {
public:
    CutOffClient() : copy_(view_, Session(), settings()) { copy_.controller.start(); }

    // Joins the server at `port`, renames channel 5 there, and is cut off
    // from it for a minute, keeping its rename for the next server.
    bool renamesAndIsCutOff(std::uint16_t port, const QString& name)
    {
        if (!joins(port))
            return false;
        copy_.controller.sendChannelName(InputChannel{name, ChannelMode::mono, 5});
        if (!lastChannelHeard(copy_, name))
            return false;
        view_.withdraw(QStringLiteral("Kestrow"));
        if (!copy_.becomes(State::client(false)))
            return false;
        aheadMs_ += 60'000;
        return true;
    }
    bool joins(std::uint16_t port)
    {
        view_.announce(QStringLiteral("Kestrow"), port);
        return copy_.becomes(State::client(true));
    }
    const PeerCopy& copy() const { return copy_; }

private:
    PeerLinkController::Settings settings()
    {
        PeerLinkController::Settings settings = patientPeerSettings();
        settings.steadyClock = [this] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(aheadMs_.load()); };
        return settings;
    }

    std::atomic<qint64> aheadMs_{0};
    FakeDnsSd view_;
    PeerCopy copy_;
};

std::uint16_t servingPort(PeerCopy& copy)
{
    copy.controller.becomeServer();
    if (!waitFor([&] { return copy.isPublished(); }))
        return 0;
    return *copy.controller.devices().at(0).devicePort;
}

// A copy's link stops while its network is gone: what its user edits then,
// and what it sent to its server before, reach the next server it joins.
TEST(PeerLinkController, EditsOfACopyWhoseLinkStoppedReachTheNextServer)
{
    FakeDnsSd dnsSd;
    auto first = std::make_unique<PeerCopy>(dnsSd);
    PeerCopy client(dnsSd, Session(), patientPeerSettings());
    ASSERT_NE(servingPort(*first), 0);
    client.controller.start();
    ASSERT_TRUE(client.becomes(State::client(true)));
    client.controller.sendChannelName(InputChannel{QStringLiteral("BEFORE"), ChannelMode::mono, 3});
    ASSERT_TRUE(lastChannelHeard(*first, QStringLiteral("BEFORE")));
    client.controller.stop();
    first.reset();
    client.controller.sendChannelName(InputChannel{QStringLiteral("STOPPED"), ChannelMode::mono, 4});

    PeerCopy next(dnsSd);
    ASSERT_NE(servingPort(next), 0);
    client.controller.start();
    ASSERT_TRUE(client.becomes(State::client(true)));
    EXPECT_TRUE(waitFor([&] {
        return next.delegates.read([](const auto& d) {
            const auto named = [&](const char* name) {
                return std::any_of(d.channels.begin(), d.channels.end(),
                                   [&](const InputChannel& channel) { return channel.name == QLatin1String(name); });
            };
            return named("BEFORE") && named("STOPPED");
        });
    }));
}

bool heardNoChannelNamed(const RecordingPeerDelegates& delegates, const QString& name)
{
    return delegates.read([&](const auto& d) {
        return std::none_of(d.channels.begin(), d.channels.end(),
                            [&](const InputChannel& channel) { return channel.name == name; });
    });
}

Session withChannel5Named(const QString& name)
{
    Session session;
    session.inputChannels[5].name = name;
    return session;
}

// A client kept its rename while it was cut off; meanwhile its server renamed
// the channel again, and a copy that joined then serves once that server is
// gone. The rename sent again to it is older than the one its sync carried.
TEST(PeerLinkController, AKeptEditSentAgainNeverUndoesALaterOneTheNextServerGotInItsSync)
{
    FakeDnsSd dnsSd;
    auto server = std::make_unique<PeerCopy>(dnsSd, withChannel5Named(QStringLiteral("S-NEW")));
    CutOffClient client;
    ASSERT_TRUE(client.renamesAndIsCutOff(servingPort(*server), QStringLiteral("A-OLD")));

    server->controller.sendChannelName(InputChannel{QStringLiteral("S-NEW"), ChannelMode::mono, 5});
    PeerCopy next(dnsSd, Session(), patientPeerSettings());
    next.controller.start();
    ASSERT_TRUE(next.becomes(State::client(true)));
    ASSERT_TRUE(waitFor([&] { return next.delegates.read([](const auto& d) { return !d.channelLists.empty(); }); }));
    server.reset();
    ASSERT_TRUE(next.becomes(State::client(false)));

    ASSERT_TRUE(client.joins(servingPort(next)));
    EXPECT_TRUE(lastChannelHeard(client.copy(), QStringLiteral("S-NEW")));
    EXPECT_TRUE(heardNoChannelNamed(next.delegates, QStringLiteral("A-OLD")));
}

// A server that renamed channel 5 "S-NEW" after its client renamed it
// "A-OLD" and was cut off, and then (after `then`, if any) stopped, keeping
// its latest edits in a folder of its own.
struct StoppedServer {
    bool renamedAfterAKeptRename(const std::function<bool(PeerCopy&)>& then = {})
    {
        stored.latestEditsFile = folder.filePath(QStringLiteral("PeerEdits.json"));
        PeerCopy server(dnsSd, withChannel5Named(QStringLiteral("S-NEW")), stored);
        if (!folder.isValid() || !client.renamesAndIsCutOff(servingPort(server), QStringLiteral("A-OLD")))
            return false;
        server.controller.sendChannelName(InputChannel{QStringLiteral("S-NEW"), ChannelMode::mono, 5});
        return !then || then(server);
    }

    QTemporaryDir folder;
    PeerLinkController::Settings stored = fastPeerSettings();
    FakeDnsSd dnsSd;
    CutOffClient client;
};

// The same server, started again on its folder: what it edited before still
// outlasts an older rename a client kept.
TEST(PeerLinkController, AServerRestartedFromItsStoreKeepsItsLaterEditAgainstAKeptOne)
{
    StoppedServer stopped;
    ASSERT_TRUE(stopped.renamedAfterAKeptRename());
    PeerCopy restarted(stopped.dnsSd, withChannel5Named(QStringLiteral("S-NEW")), stopped.stored);
    ASSERT_TRUE(stopped.client.joins(servingPort(restarted)));
    EXPECT_TRUE(lastChannelHeard(stopped.client.copy(), QStringLiteral("S-NEW")));
    EXPECT_TRUE(heardNoChannelNamed(restarted.delegates, QStringLiteral("A-OLD")));
}

// Started again, a copy may serve before its store is read: its later edit
// still outlasts the older rename a client kept, once the store is read.
TEST(PeerLinkController, AServerServingBeforeItsStoreIsReadKeepsItsLaterEditAgainstAKeptOne)
{
    StoppedServer stopped;
    ASSERT_TRUE(stopped.renamedAfterAKeptRename());
    InMemorySessionSource unread;
    RecordingPeerDelegates delegates;
    PeerLinkController restarted(unread, [&] { return stopped.dnsSd.make(); }, stopped.stored);
    restarted.setModelDelegate(&delegates);
    restarted.becomeServer();
    ASSERT_TRUE(waitFor([&] { return restarted.publishedName().has_value(); }));
    unread.setSession(withChannel5Named(QStringLiteral("S-NEW")));
    ASSERT_TRUE(stopped.client.joins(*restarted.devices().at(0).devicePort));
    EXPECT_TRUE(lastChannelHeard(stopped.client.copy(), QStringLiteral("S-NEW")));
    EXPECT_TRUE(heardNoChannelNamed(delegates, QStringLiteral("A-OLD")));
    restarted.setModelDelegate(nullptr);
}

// Its disk filled after the rename was kept, and a later edit could not be:
// restarted, it still keeps its rename against the older one a client kept.
TEST(PeerLinkController, AServerWhoseDiskFilledKeepsItsLaterEditAcrossARestart)
{
    StoppedServer stopped;
    ScratchDisk disk = ScratchDisk::small(stopped.folder.path());
    if (!disk.made())
        GTEST_SKIP() << "no disk can be mounted here";
    ASSERT_TRUE(stopped.renamedAfterAKeptRename([&](PeerCopy& server) {
        const auto keptTheRename = [&] {
            QFile kept(*stopped.stored.latestEditsFile);
            return kept.open(QIODevice::ReadOnly) && kept.readAll().contains("S-NEW");
        };
        if (!waitFor(keptTheRename))
            return false;
        disk.fill();
        server.controller.sendChannelName(InputChannel{QStringLiteral("Later"), ChannelMode::mono, 6});
        return true;
    }));
    PeerCopy restarted(stopped.dnsSd, withChannel5Named(QStringLiteral("S-NEW")), stopped.stored);
    ASSERT_TRUE(stopped.client.joins(servingPort(restarted)));
    EXPECT_TRUE(lastChannelHeard(stopped.client.copy(), QStringLiteral("S-NEW")));
    EXPECT_TRUE(heardNoChannelNamed(restarted.delegates, QStringLiteral("A-OLD")));
}

// A folder whose edits file holds the renames of channels 1 and 2, made a
// minute ago, for a copy started again on it.
struct KeptEditsFolder {
    KeptEditsFolder()
    {
        settings.latestEditsFile = folder.filePath(QStringLiteral("PeerEdits.json"));
        const double madeAt = double(settings.wallClock() - 60'000);
        QJsonArray entries;
        for (const auto& [number, name] : {std::pair(0, "Kick"), std::pair(1, "Snare")}) {
            entries.append(QJsonObject{
                {LatestEditsFile::thingKey, EditOrder::channelThing(number)},
                {LatestEditsFile::typeKey, static_cast<int>(AppDevice::PacketType::channelName)},
                {LatestEditsFile::recordKey, InputChannel{QString::fromLatin1(name), ChannelMode::mono, number}.toJson()},
                {LatestEditsFile::timeKey, madeAt}});
        }
        QFile file(*settings.latestEditsFile);
        made = folder.isValid() && file.open(QIODevice::WriteOnly)
            && file.write(QJsonDocument(entries).toJson()) > 0;
    }

    // The channel names the file holds, by thing.
    std::map<QString, QString> channelNames() const
    {
        QFile file(*settings.latestEditsFile);
        std::map<QString, QString> names;
        if (!file.open(QIODevice::ReadOnly))
            return names;
        for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
            names[entry[LatestEditsFile::thingKey].toString()] =
                entry[LatestEditsFile::recordKey][QStringLiteral("name")].toString();
        }
        return names;
    }

    QTemporaryDir folder;
    PeerLinkController::Settings settings = patientPeerSettings();
    bool made = false;
};

const std::map<QString, QString> keptAndLead{{QStringLiteral("channel 1"), QStringLiteral("Kick")},
                                             {QStringLiteral("channel 2"), QStringLiteral("Snare")},
                                             {QStringLiteral("channel 6"), QStringLiteral("Lead")}};

// A copy that never served holds the stored edits in no order of its own:
// what it writes still keeps them.
TEST(PeerLinkController, AnEditMadeWhileSearchingKeepsTheStoredEditsOfOtherThings)
{
    KeptEditsFolder kept;
    ASSERT_TRUE(kept.made);
    FakeDnsSd dnsSd;
    {
        PeerCopy copy(dnsSd, Session(), kept.settings);
        copy.controller.start();
        copy.controller.sendChannelName(InputChannel{QStringLiteral("Lead"), ChannelMode::mono, 5});
        ASSERT_TRUE(copy.becomes(State::client(false)));
    }
    EXPECT_EQ(kept.channelNames(), keptAndLead);
}

TEST(PeerLinkController, AClientThatRenamesAChannelKeepsTheStoredEditsOfOtherThings)
{
    KeptEditsFolder kept;
    ASSERT_TRUE(kept.made);
    FakeDnsSd dnsSd;
    PeerCopy server(dnsSd);
    server.controller.becomeServer();
    PeerCopy client(dnsSd, Session(), kept.settings);
    client.controller.start();
    ASSERT_TRUE(client.becomes(State::client(true)));
    client.controller.sendChannelName(InputChannel{QStringLiteral("Lead"), ChannelMode::mono, 5});
    ASSERT_TRUE(waitFor([&] { return kept.channelNames().count(QStringLiteral("channel 6")) == 1; }));
    EXPECT_EQ(kept.channelNames(), keptAndLead);
}

} // namespace
} // namespace kestrow::test
