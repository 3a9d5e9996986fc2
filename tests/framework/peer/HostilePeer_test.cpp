#include "support/ForgedPeerRecords.h"
#include "support/LogCapture.h"
#include "support/LoopbackListener.h"
#include "support/PeerFixture.h"

#include "peer/PeerMessages.h"
#include "peer/SenderClock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTcpSocket>

#include <poll.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

using State = PeerRole;

// A server and a raw TCP peer that sends whatever bytes a test likes.
class HostilePeer : public ::testing::Test {
protected:
    virtual PeerLinkController::Settings settings() const
    {
        PeerLinkController::Settings settings = fastPeerSettings();
        settings.maximumFrameSize = 64 * 1024;
        settings.maximumPartialFrameBytes = 100 * 1024;
        settings.maximumClients = 3;
        settings.maximumStrangers = 4;
        settings.resignRestartDelay = std::chrono::seconds(60);
        settings.keepAlive.silence = std::chrono::seconds(60);
        return settings;
    }

    virtual Session serverSession() const { return Session(); }

    void SetUp() override
    {
        server = std::make_unique<PeerCopy>(dnsSd, serverSession(), settings());
        server->controller.becomeServer();
        ASSERT_TRUE(waitFor([&] { return server->isPublished(); }));
        peer.connectToHost(QHostAddress::LocalHost, *server->controller.devices().at(0).devicePort);
        ASSERT_TRUE(peer.waitForConnected(5000));
        send(introduction());
        ASSERT_TRUE(waitFor([&] { return server->controller.devices().size() == 2; }));
    }

    static QByteArray introduction()
    {
        AppDevice device;
        device.deviceName = QStringLiteral("raw");
        return peer_messages::frame(AppDevice::PacketType::systemInfo, device.toJson());
    }

    // From `from` when given: another computer of the LAN, as far as the server sees.
    std::unique_ptr<QTcpSocket> connectedPeer(std::optional<QHostAddress> from = std::nullopt) const
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (from) {
            EXPECT_TRUE(socket->bind(*from));
        }
        socket->connectToHost(QHostAddress::LocalHost, *server->controller.devices().at(0).devicePort);
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }

    void send(const QByteArray& bytes)
    {
        peer.write(bytes);
        ASSERT_TRUE(peer.waitForBytesWritten(5000));
    }

    std::size_t channelsHeard() const
    {
        return server->delegates.read([](const auto& d) { return d.channels.size(); });
    }

    // Whether the server closes `socket`, whose input is drained meanwhile.
    static bool closedByServer(QTcpSocket& socket)
    {
        return waitFor([&] {
            socket.waitForReadyRead(10);
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
    }

    static QByteArray channelFrame(std::int64_t number)
    {
        return peer_messages::frame(AppDevice::PacketType::channelName,
                                    InputChannel{QStringLiteral("OK"), ChannelMode::mono, number}.toJson());
    }

    // The server renames channel 5, the peer sends `flood` and then an edit
    // of channel 5 made an hour ago, long before the server's however slowly
    // the flood is read: whether the server kept its later one.
    bool keepsItsLaterEditAfter(const QByteArray& flood, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        server->controller.sendChannelName(InputChannel{QStringLiteral("LATER"), ChannelMode::mono, 5});
        const QByteArray earlier = peer_messages::frame(
            AppDevice::PacketType::channelName, InputChannel{QStringLiteral("EARLIER"), ChannelMode::mono, 5}.toJson());
        send(flood + peer_messages::stampedFrame(earlier, QDateTime::currentMSecsSinceEpoch() - 3'600'000, std::chrono::hours(1),
                                                   SenderClock::bootClock())
             + channelFrame(10));
        if (!waitFor([&] {
                return server->delegates.read([](const auto& d) { return !d.channels.empty() && d.channels.back().channelNumber == 10; });
            }, bound)) {
            ADD_FAILURE() << "the server did not read the flood";
            return false;
        }
        return server->delegates.read([](const auto& d) {
            return std::none_of(d.channels.begin(), d.channels.end(),
                                [](const InputChannel& channel) { return channel.name == QStringLiteral("EARLIER"); });
        });
    }

    // Submixes of one slot: distinct numbers give distinct slots, most of them distinct hashes.
    static Submix numberedSubmix(int number, const QString& name = QStringLiteral("SUB"))
    {
        return Submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, number % 128},
                                  static_cast<std::uint8_t>(number / 128 % 256), 127, 255, false}},
                      name);
    }
    static QByteArray submixFrame(AppDevice::PacketType type, const Submix& submix)
    {
        return peer_messages::frame(type, submix.toJson());
    }

    FakeDnsSd dnsSd;
    std::unique_ptr<PeerCopy> server;
    QTcpSocket peer;
};

TEST_F(HostilePeer, SplitAndBatchedFramesAreReadWhole)
{
    const QByteArray frame = channelFrame(4);
    for (qsizetype cut = 1; cut < frame.size(); cut += 7) {
        send(frame.left(cut));
        QCoreApplication::processEvents();
        send(frame.mid(cut));
    }
    send(channelFrame(5) + channelFrame(6) + channelFrame(7));
    const std::size_t expected = static_cast<std::size_t>((frame.size() - 2) / 7 + 1) + 3;
    EXPECT_TRUE(waitFor([&] { return channelsHeard() == expected; }));
}

TEST_F(HostilePeer, UnknownTypesAndBadPayloadsAreDroppedAndTheConnectionStays)
{
    send(QByteArray("\x0a{}\r\n\r\n"));                  // unknown type
    send(QByteArray("\xff\r\n\r\n"));
    send(QByteArray("\x04{not json\r\n\r\n"));          // invalid JSON
    send(QByteArray("\x04[]\r\n\r\n"));                 // wrong shape
    send(QByteArray("\x07[{\"id\":1}]\r\n\r\n"));       // a mixer missing its keys
    send(QByteArray("\x01{\"devicePort\":\"x\"}\r\n\r\n"));
    send(channelFrame(200));                             // no channel of the table
    send(channelFrame(-1));
    send(QByteArray("\x00\r\n\r\n", 5));                // heartbeat
    send(channelFrame(9));
    ASSERT_TRUE(waitFor([&] { return channelsHeard() == 1; }));
    EXPECT_EQ(server->delegates.read([](const auto& d) { return d.channels[0].channelNumber; }), 9);
    EXPECT_EQ(server->delegates.read([](const auto& d) { return d.mixers.size(); }), 0u);
    EXPECT_EQ(peer.state(), QAbstractSocket::ConnectedState);
}

// An edit sent again may claim any time: one far ahead, or beyond what a
// 64-bit time holds, does not block a later edit of the same channel.
TEST_F(HostilePeer, AForgedEditTimeDoesNotBlockALaterEdit)
{
    const auto stamped = [](std::int64_t number, const char* name, const QByteArray& stamp) {
        QByteArray frame = peer_messages::frame(AppDevice::PacketType::channelName,
                                                InputChannel{QString::fromLatin1(name), ChannelMode::mono, number}.toJson());
        return frame.replace("}\r\n\r\n", "," + stamp + "}\r\n\r\n");
    };
    // As a copy stamps an edit it sends again: its own clock, and how long ago.
    const QByteArray justMade = "\"editedAt\":" + QByteArray::number(QDateTime::currentMSecsSinceEpoch())
        + ",\"editedAgo\":0";
    const std::vector<QByteArray> forged = {"\"editedAt\":32503680000000", "\"editedAt\":1e300", "\"editedAt\":9.3e18",
                                            "\"editedAt\":-9.3e18", "\"editedAgo\":-1e300,\"editedAt\":32503680000000"};
    for (std::size_t i = 0; i < forged.size(); ++i) {
        const auto number = static_cast<std::int64_t>(10 + i);
        send(stamped(number, "FORGED", forged[i]));
        send(stamped(number, "LATER", justMade));
    }
    ASSERT_TRUE(waitFor([&] { return channelsHeard() >= 2 * forged.size(); })) << channelsHeard();
    server->delegates.read([&](const auto& d) {
        for (std::size_t i = 0; i < forged.size(); ++i) {
            const auto number = static_cast<std::int64_t>(10 + i);
            const auto last = std::find_if(d.channels.rbegin(), d.channels.rend(),
                                           [&](const InputChannel& c) { return c.channelNumber == number; });
            ASSERT_NE(last, d.channels.rend()) << forged[i].toStdString();
            EXPECT_EQ(last->name, QStringLiteral("LATER")) << forged[i].toStdString();
        }
    });
}

TEST_F(HostilePeer, AnEndlessFrameIsCutOff)
{
    const QByteArray chunk(16 * 1024, 'x');
    for (int i = 0; i < 8 && peer.state() == QAbstractSocket::ConnectedState; ++i) {
        peer.write(chunk);
        peer.waitForBytesWritten(1000);
    }
    EXPECT_TRUE(closedByServer(peer));
    EXPECT_TRUE(waitFor([&] { return server->controller.devices().size() == 1; }));
    EXPECT_EQ(server->controller.state(), State::server());
}

TEST_F(HostilePeer, OnlyValidEntriesOfAChannelListAreMerged)
{
    send(QByteArray(R"()") + '\x03'
         + R"([{"name":"A","mode":"mono","channelNumber":0},{"name":"B","mode":"mono","channelNumber":128},)"
         + R"({"name":"C","mode":"stereo","channelNumber":127},{"name":"D","mode":"mono","channelNumber":-5}])"
         + "\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return server->delegates.read([](const auto& d) { return !d.channelLists.empty(); }); }));
    server->delegates.read([](const auto& d) {
        ASSERT_EQ(d.channelLists[0].size(), 2u);
        EXPECT_EQ(d.channelLists[0][0].name, QStringLiteral("A"));
        EXPECT_EQ(d.channelLists[0][1].channelNumber, 127);
    });
}

TEST_F(HostilePeer, AFloodOfRequestsToBecomeServerStepsDownOnce)
{
    QByteArray flood;
    for (int i = 0; i < 1000; ++i)
        flood += peer_messages::frame(AppDevice::PacketType::requestToBecomeServer);
    peer.write(flood);
    peer.waitForBytesWritten(1000);
    ASSERT_TRUE(server->becomes(State::client(false)));
    EXPECT_TRUE(waitFor([&] {
        peer.waitForReadyRead(10);
        return peer.state() == QAbstractSocket::UnconnectedState;
    }));
    // The delegate hears of the step down after the link has taken it.
    const auto stepsDown = [&] {
        return server->delegates.read([](const auto& d) {
            return std::count(d.states.begin(), d.states.end(), State::client(false));
        });
    };
    EXPECT_TRUE(waitFor([&] { return stepsDown() > 0; }));
    EXPECT_EQ(stepsDown(), 1);
}

TEST_F(HostilePeer, ClientsBeyondTheBoundAreRefusedAndTheOthersStay)
{
    std::vector<std::unique_ptr<QTcpSocket>> more;
    for (int i = 0; i < 4; ++i) {
        more.push_back(connectedPeer());
        more.back()->write(introduction());
        ASSERT_TRUE(more.back()->waitForBytesWritten(5000));
    }
    // Three clients at most: two of the four are closed, each giving its place to the next.
    EXPECT_TRUE(waitFor([&] {
        int closed = 0;
        for (auto& socket : more) {
            socket->waitForReadyRead(5);
            socket->readAll();
            closed += socket->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
        }
        return closed == 2;
    }));
    EXPECT_EQ(server->controller.devices().size(), 4u);
    send(channelFrame(9));
    EXPECT_TRUE(waitFor([&] { return channelsHeard() == 1; }));
    EXPECT_EQ(server->controller.state(), State::server());
}

// Introducing itself costs a stranger nothing: clients that have sent nothing
// else make room for a copy that joins, the one address holding the most
// places first, and a stranger that comes back takes its own kind's place.
TEST_F(HostilePeer, ClientsThatOnlyIntroducedThemselvesMakeRoomForACopyThatJoins)
{
    send(channelFrame(9));   // the raw peer has spoken: it keeps its place
    ASSERT_TRUE(waitFor([&] { return channelsHeard() == 1; }));
    const QHostAddress elsewhere(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    const auto introduceStranger = [&] {
        strangers.push_back(connectedPeer(elsewhere));
        strangers.back()->write(introduction());
        strangers.back()->waitForBytesWritten(1000);
    };
    introduceStranger();
    introduceStranger();
    ASSERT_TRUE(waitFor([&] { return server->controller.devices().size() == 4; }));

    PeerCopy copy(dnsSd, Session(), patientPeerSettings());
    copy.controller.start();
    const auto joined = [&] {
        const auto devices = server->controller.devices();
        return std::any_of(devices.begin(), devices.end(), [](const auto& entry) {
            return entry.first != 0 && entry.second.deviceName == QStringLiteral("test-host");
        });
    };
    ASSERT_TRUE(waitFor(joined));
    EXPECT_TRUE(closedByServer(*strangers[1]));

    introduceStranger();
    EXPECT_TRUE(closedByServer(*strangers[0]));
    EXPECT_EQ(strangers[2]->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(joined());
    EXPECT_EQ(copy.controller.state(), State::client(true));
    send(channelFrame(10));
    EXPECT_TRUE(waitFor([&] { return copy.delegates.read([](const auto& d) { return d.channels.size() == 1; }); }));
}

// Strangers whose edits change nothing (the name of a mixer no copy holds, a
// channel's name as it stands) have not spoken: real clients that joined
// before them keep their places, and no copy hears of a mixer nobody holds.
TEST_F(HostilePeer, EditsThatChangeNothingKeepNoPlaceAndNamesOfNoMixerGoNowhere)
{
    test::LogCapture log("kestrow.peer");
    PeerCopy copy(dnsSd, Session(), patientPeerSettings());
    copy.controller.start();
    ASSERT_TRUE(copy.becomes(State::client(true)));
    const auto holds = [&](std::uint16_t port) {
        const auto devices = server->controller.devices();
        return std::any_of(devices.begin(), devices.end(), [&](const auto& entry) {
            return entry.first != 0 && entry.second.devicePort == port && entry.second.deviceName;
        });
    };
    const std::uint16_t rawPort = peer.localPort();
    ASSERT_TRUE(waitFor([&] { return server->controller.devices().size() == 3; }));

    const QByteArray ghostName = peer_messages::frame(
        AppDevice::PacketType::mixerName, peer_messages::MixerName{0x777, QStringLiteral("GHOST")}.toJson());
    const QByteArray channelAsItStands = peer_messages::frame(
        AppDevice::PacketType::channelName, server->sessions.session().inputChannels[9].toJson());
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int i = 0; i < 6; ++i) {
        strangers.push_back(connectedPeer(QHostAddress(QStringLiteral("127.0.0.2"))));
        // Their edits come first: once a stranger is a client, they were taken.
        const QByteArray nothing = i % 2 == 0 ? ghostName : channelAsItStands;
        strangers.back()->write(nothing + nothing + introduction());
        strangers.back()->waitForBytesWritten(1000);
        const std::uint16_t port = strangers.back()->localPort();
        ASSERT_TRUE(waitFor([&] {
            strangers.back()->waitForReadyRead(1);
            strangers.back()->readAll();
            return holds(port);
        })) << "stranger " << i;
        EXPECT_TRUE(holds(rawPort)) << "after stranger " << i;
    }
    EXPECT_EQ(copy.controller.state(), State::client(true));
    EXPECT_TRUE(server->delegates.read([](const auto& d) { return d.mixerNames.empty(); }));
    send(channelFrame(10));
    ASSERT_TRUE(waitFor([&] {
        return copy.delegates.read([](const auto& d) { return !d.channels.empty() && d.channels.back().name == QStringLiteral("OK"); });
    }));
    EXPECT_TRUE(copy.delegates.read([](const auto& d) { return d.mixerNames.empty(); }));
    const auto entries = log.entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& entry) { return entry.message.contains(QStringLiteral("no copy holds")); }),
              1);
}

// A stranger's names of mixers nobody holds take no room among the latest
// edits: an older edit sent again still meets the server's later one.
TEST_F(HostilePeer, NamesOfNoMixerPushNoLaterEditOut)
{
    QByteArray names;
    for (int id = 0; id < 1100; ++id)
        names += peer_messages::frame(AppDevice::PacketType::mixerName,
                                      peer_messages::MixerName{static_cast<std::uint16_t>(1000 + id), QStringLiteral("GHOST")}.toJson());
    EXPECT_TRUE(keepsItsLaterEditAfter(names));
}

// A server whose session holds mixer 300, "Wedge".
class HostilePeerBesideAMixer : public HostilePeer {
protected:
    Session serverSession() const override
    {
        Session session;
        session.mixers.push_back(Mixer(QStringLiteral("Wedge"), MixerType::KestrowMixer, 300));
        return session;
    }
};

// A copy's record of a mixer says that its name travels apart, in the order
// of edits: the server takes the rest of it and keeps its own name. An older
// copy's record, whose only way to rename a mixer it is, still brings its name.
TEST_F(HostilePeerBesideAMixer, AClientsRecordBringsItsNameOnlyFromAnOlderCopy)
{
    Mixer sent(QStringLiteral("RECORD"), MixerType::KestrowMixer, 300);
    sent.group = 3;
    const QByteArray record = peer_messages::frame(AppDevice::PacketType::mixers, QJsonArray{sent.toJson()});
    const auto lastHeard = [&] {
        return server->delegates.read([](const auto& d) { return d.mixers.empty() ? Mixer() : d.mixers.back(); });
    };
    send(peer_messages::withNamesApart(record) + channelFrame(9));
    ASSERT_TRUE(waitFor([&] { return channelsHeard() == 1; }));
    EXPECT_EQ(lastHeard().group, 3);
    EXPECT_EQ(lastHeard().name, QStringLiteral("Wedge"));
    send(record + channelFrame(10));
    ASSERT_TRUE(waitFor([&] { return channelsHeard() == 2; }));
    EXPECT_EQ(lastHeard().name, QStringLiteral("RECORD"));
}

// Removals of submixes nobody holds change nothing: they are neither passed
// on nor ordered, and a stream of them costs a line a period.
TEST_F(HostilePeer, EditsThatChangeNothingAreNeitherPassedOnNorLoggedEach)
{
    test::LogCapture log("kestrow.peer");
    PeerCopy copy(dnsSd, Session(), patientPeerSettings());
    copy.controller.start();
    ASSERT_TRUE(copy.becomes(State::client(true)));
    QByteArray removals;
    for (int number = 0; number < 300; ++number)
        removals += submixFrame(AppDevice::PacketType::removeSubmix, numberedSubmix(number));
    send(removals + channelFrame(9));
    ASSERT_TRUE(waitFor([&] { return copy.delegates.read([](const auto& d) { return d.channels.size() == 1; }); }));
    for (PeerCopy* heard : {server.get(), &copy})
        EXPECT_TRUE(heard->delegates.read([](const auto& d) { return d.removed.empty(); }));
    const auto entries = log.entries();
    const auto lines = [&](const char* text) {
        return std::count_if(entries.begin(), entries.end(),
                             [&](const auto& entry) { return entry.message.contains(QLatin1String(text)); });
    };
    EXPECT_EQ(lines("changes nothing"), 1);
    EXPECT_EQ(lines("to remove"), 0);
}

// The repro of a stranger that floods the server with removals of nothing
// and new submixes: the server's later edit of a channel still meets an
// older one sent again.
TEST_F(HostilePeer, RemovalsOfNothingAndNewSubmixesPushNoLaterEditOut)
{
    QByteArray flood;
    for (int number = 0; number < 4200; ++number)
        flood += submixFrame(AppDevice::PacketType::removeSubmix, numberedSubmix(number));
    for (int number = 0; number < 4600; ++number)
        flood += submixFrame(AppDevice::PacketType::submix, numberedSubmix(number));
    // The server takes a peer's frames at its share of each second: 8,800 of
    // them take about 16 s under the sanitizers on a quiet machine, and many
    // times that on a busy one. The bound only keeps a lost flood from
    // hanging the test, short of the suite's 300 s for a test.
    EXPECT_TRUE(keepsItsLaterEditAfter(flood, std::chrono::seconds(270)));
}

// Clients from one address that each made a real change hold their places;
// a newcomer of that address is refused rather than an idle copy that
// joined before it dropped.
TEST_F(HostilePeer, ANewcomerOfTheAddressHoldingMostPlacesIsRefusedBeforeAnIdleCopyIsDropped)
{
    const QHostAddress elsewhere(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int i = 0; i < 6; ++i) {
        strangers.push_back(connectedPeer(elsewhere));
        strangers.back()->write(introduction() + channelFrame(100 + i));
        strangers.back()->waitForBytesWritten(1000);
        if (i < 2) {
            ASSERT_TRUE(waitFor([&] { return channelsHeard() == static_cast<std::size_t>(i + 1); }));
            continue;
        }
        EXPECT_TRUE(closedByServer(*strangers.back())) << "stranger " << i;
        EXPECT_EQ(peer.state(), QAbstractSocket::ConnectedState) << "after stranger " << i;
    }
    EXPECT_EQ(server->controller.devices().size(), 4u);
    send(channelFrame(9));
    EXPECT_TRUE(waitFor([&] {
        return server->delegates.read([](const auto& d) { return !d.channels.empty() && d.channels.back().channelNumber == 9; });
    }));
}

// When every place is held by a client that has spoken, a copy is refused,
// and what was edited on it stays, though the server's sync came first.
TEST_F(HostilePeer, ACopyRefusedForWantOfRoomKeepsItsOwnEdits)
{
    send(channelFrame(9));
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(connectedPeer(QHostAddress(QStringLiteral("127.0.0.2"))));
        clients.back()->write(introduction() + channelFrame(10 + i));
        clients.back()->waitForBytesWritten(1000);
    }
    ASSERT_TRUE(waitFor([&] { return channelsHeard() == 3; }));

    PeerCopy copy(dnsSd, Session(), patientPeerSettings());
    copy.controller.start();
    copy.controller.sendChannelName(InputChannel{QStringLiteral("LEAD"), ChannelMode::mono, 3});
    copy.controller.sendMixerName(Mixer(QStringLiteral("Wedge"), MixerType::KestrowMixer, 300));
    EXPECT_TRUE(waitFor([&] {
        return copy.delegates.read([](const auto& d) {
            return !d.channelLists.empty() && !d.channels.empty() && d.channels.back().name == QStringLiteral("LEAD")
                && !d.mixerNames.empty() && d.mixerNames.back().second == QStringLiteral("Wedge");
        });
    })) << "the sync undid the edits";
    EXPECT_EQ(channelsHeard(), 3u) << "the refused copy's edit was taken";
}

// Connections that never introduce themselves neither fill the clients' room
// nor stay: a copy that joins meanwhile is served.
TEST_F(HostilePeer, StrangersHoldingConnectionsDoNotKeepACopyOut)
{
    const auto heartbeat = peer_messages::frame(AppDevice::PacketType::heartbeat);
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int i = 0; i < 40; ++i) {
        strangers.push_back(connectedPeer());
        strangers.back()->write(heartbeat);
    }
    PeerCopy copy(dnsSd, Session(), patientPeerSettings());
    copy.controller.start();
    ASSERT_TRUE(copy.becomes(State::client(true)));
    for (auto& stranger : strangers) {
        stranger->write(heartbeat);
        stranger->waitForBytesWritten(100);
    }
    // Bounded at once, gone after the deadline; the two clients stay.
    EXPECT_LE(server->controller.devices().size(), 2u + 4u);
    EXPECT_TRUE(waitFor([&] {
        for (auto& stranger : strangers) {
            stranger->waitForReadyRead(1);
            stranger->readAll();
        }
        return server->controller.devices().size() == 3;
    }, std::chrono::seconds(10)));
    EXPECT_EQ(copy.controller.state(), State::client(true));
    send(channelFrame(9));
    EXPECT_TRUE(waitFor([&] { return copy.delegates.read([](const auto& d) { return d.channels.size() == 1; }); }));
}

// Each part stays below the frame bound; together they pass the link's bound.
TEST_F(HostilePeer, PartialFramesOfManyPeersAreBoundedTogether)
{
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, *server->controller.devices().at(0).devicePort);
    ASSERT_TRUE(second.waitForConnected(5000));
    ASSERT_TRUE(waitFor([&] { return server->controller.devices().size() == 3; }));
    const QByteArray part(60 * 1024, 'x');
    send(part);
    ASSERT_TRUE(waitFor([&] { return server->controller.devices().size() == 3; }));
    second.write(part);
    second.waitForBytesWritten(1000);
    EXPECT_TRUE(closedByServer(second));
    EXPECT_TRUE(waitFor([&] { return server->controller.devices().size() == 2; }));
    // The first keeps its part and completes its frame.
    send(QByteArray("\r\n\r\n") + channelFrame(3));
    EXPECT_TRUE(waitFor([&] { return channelsHeard() == 1; }));
}

// Room for lists as long as a peer may send, and a server that holds the
// mixers 100-299 and 400, heard long ago.
class HostilePeerWithRoom : public HostilePeer {
protected:
    PeerLinkController::Settings settings() const override
    {
        PeerLinkController::Settings settings = HostilePeer::settings();
        settings.maximumFrameSize = PeerFrameReader::defaultMaximumFrameSize;
        settings.maximumPartialFrameBytes = PeerFrameReader::defaultMaximumFrameSize;
        return settings;
    }

    Session serverSession() const override
    {
        Session session;
        for (int id = 100; id < 300; ++id)
            session.mixers.push_back(heldMixer(static_cast<std::uint16_t>(id)));
        session.mixers.push_back(heldMixer(400));
        return session;
    }

    static Mixer heldMixer(std::uint16_t id)
    {
        return Mixer(QStringLiteral("Held"), MixerType::KestrowMixer, id, Mix(), 0, heardAt, HardwareConnection::disconnected);
    }
    // A client that has taken the server's sync. While the server takes a long
    // list it sends nothing, for seconds on a loaded machine under the
    // sanitizers: a copy that dropped it as silent would miss the list passed on.
    std::unique_ptr<PeerCopy> joinedClient()
    {
        PeerLinkController::Settings patient = patientPeerSettings();
        patient.keepAlive.silence = std::chrono::seconds(60);
        auto copy = std::make_unique<PeerCopy>(dnsSd, Session(), patient);
        copy->controller.start();
        EXPECT_TRUE(copy->becomes(State::client(true)));
        EXPECT_TRUE(waitFor([&] { return copy->delegates.read([](const auto& d) { return d.mixerMessages == 1; }); }));
        return copy;
    }

    static constexpr double heardAt = 50.0;
    static constexpr std::size_t heldMixers = 201;
};

TEST_F(HostilePeerWithRoom, AListOfMixersIsMergedInOneChangeAndBounded)
{
    const auto mixersFrame = [](int count, int firstID, const QString& name) {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(Mixer(name, MixerType::KestrowMixer, static_cast<std::uint16_t>(firstID + i)).toJson());
        return peer_messages::frame(AppDevice::PacketType::mixers, list);
    };
    send(mixersFrame(3, 100, QStringLiteral("Wedge")));
    send(mixersFrame(static_cast<int>(peer_messages::maximumMixersPerMessage) + 1, 200, QStringLiteral("Fake")));
    send(mixersFrame(1, 300, QString(peer_messages::maximumNameLength + 1, QLatin1Char('n'))));
    send(mixersFrame(1, 400, QStringLiteral("Last")));
    ASSERT_TRUE(waitFor([&] { return server->delegates.read([](const auto& d) { return d.mixers.size() == 4; }); }));
    server->delegates.read([](const auto& d) {
        EXPECT_EQ(d.mixerMessages, 3);   // one change for the list, none for the refused list
        EXPECT_EQ(d.mixers[2].id, 102);
        EXPECT_EQ(d.mixers[3].name, QStringLiteral("Last"));
    });
    EXPECT_EQ(peer.state(), QAbstractSocket::ConnectedState);
}

// A stream of refused mixers costs a line a period, not a line a mixer.
// Taking six hundred refused mixers can outlast a log period on a loaded machine:
// the clock stands still, so every refusal falls within one period.
class HostilePeerWithRoomAndAStillClock : public HostilePeerWithRoom {
protected:
    PeerLinkController::Settings settings() const override
    {
        PeerLinkController::Settings settings = HostilePeerWithRoom::settings();
        const auto started = std::chrono::steady_clock::now();
        settings.steadyClock = [started] { return started; };
        return settings;
    }
};

TEST_F(HostilePeerWithRoomAndAStillClock, RefusedMixersAreLoggedOnceAPeriod)
{
    test::LogCapture log("kestrow.peer");
    const QString overlong(peer_messages::maximumNameLength + 1, QLatin1Char('n'));
    for (int list = 0; list < 3; ++list) {
        QJsonArray mixers;
        for (int i = 0; i < 200; ++i)
            mixers.append(Mixer(overlong, MixerType::KestrowMixer, static_cast<std::uint16_t>(100 + i)).toJson());
        send(peer_messages::frame(AppDevice::PacketType::mixers, mixers));
    }
    send(peer_messages::frame(AppDevice::PacketType::mixers,
                              QJsonArray{Mixer(QStringLiteral("Last"), MixerType::KestrowMixer, 400).toJson()}));
    ASSERT_TRUE(waitFor([&] { return server->delegates.read([](const auto& d) { return d.mixers.size() == 1; }); }));
    const auto entries = log.entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& entry) { return entry.message.contains(QStringLiteral("Ignored mixer")); }),
              1);
}

// Passed on as it came: a copy per mixer would multiply what a stranger costs.
TEST_F(HostilePeerWithRoom, AListIsPassedOnAsOneMessage)
{
    const std::unique_ptr<PeerCopy> joined = joinedClient();
    ASSERT_FALSE(HasFailure());
    PeerCopy& copy = *joined;
    QJsonArray list;
    for (int i = 0; i < 200; ++i)
        list.append(Mixer(QStringLiteral("Wedge"), MixerType::KestrowMixer, static_cast<std::uint16_t>(100 + i)).toJson());
    send(peer_messages::frame(AppDevice::PacketType::mixers, list));
    // Two hundred records take seconds on a loaded machine under the sanitizers.
    ASSERT_TRUE(waitFor([&] { return copy.delegates.read([](const auto& d) { return d.mixers.size() == heldMixers + 200; }); },
                        std::chrono::seconds(60)));
    EXPECT_EQ(copy.delegates.read([](const auto& d) { return d.mixerMessages; }), 2);
}

// A stranger's records of mixers the server holds, marked touched and dated
// ahead, or of made-up ids: only the held ones are taken and passed on, as
// the server hears them (not at all, long ago), so none is kept heard and
// no copy gains a mixer that no hardware link heard.
TEST_F(HostilePeerWithRoom, AStrangersMixersAddNoMixerAndKeepNoneHeard)
{
    const std::unique_ptr<PeerCopy> joined = joinedClient();
    ASSERT_FALSE(HasFailure());
    PeerCopy& copy = *joined;

    const double dayAhead = static_cast<double>(QDateTime::currentSecsSinceEpoch()) + 86'400;
    for (int page = 0; page < 4; ++page)
        send(forgedMixersFrame(1000 + 256 * page, 256, page % 2 == 0 ? 1e300 : dayAhead, true));
    send(forgedMixersFrame(100, 4, 1e300, true));
    // The server passes a list on before its own session takes it: each is
    // looked at once it has taken what it takes.
    ASSERT_TRUE(waitFor([&] {
        return copy.delegates.read([](const auto& d) { return d.mixerMessages == 2; })
            && server->delegates.read([](const auto& d) { return d.mixers.size() >= 4; });
    }, std::chrono::seconds(60)));

    for (PeerCopy* heard : {server.get(), &copy}) {
        const std::vector<Mixer> taken = heard->delegates.read([](const auto& d) {
            return std::vector<Mixer>(d.mixers.end() - std::min<std::ptrdiff_t>(4, std::ssize(d.mixers)), d.mixers.end());
        });
        EXPECT_EQ(heard->delegates.read([](const auto& d) { return d.mixers.size(); }),
                  heard == &copy ? heldMixers + 4 : 4u);
        for (const Mixer& mixer : taken) {
            EXPECT_LT(mixer.id, 104) << mixer.id;
            EXPECT_TRUE(mixer.touched) << mixer.id;
            EXPECT_EQ(mixer.connection(), HardwareConnection::disconnected) << mixer.id;
            EXPECT_EQ(mixer.lastResponseTime, heardAt) << mixer.id;
        }
    }
}

// A server whose session holds as many submixes as the peers may add.
class HostilePeerAtTheSubmixBound : public HostilePeer {
protected:
    Session serverSession() const override
    {
        Session session;
        for (int number = 0; session.submixes.size() < peer_messages::maximumSubmixesInSession; ++number) {
            const Submix submix = numberedSubmix(number);
            if (!session.submix(submix.hashValue()))
                session.submixes.push_back(submix);
        }
        return session;
    }
};

TEST_F(HostilePeerAtTheSubmixBound, APeerAddsNoSubmixBeyondTheBoundButEditsTheHeldOnes)
{
    // One look at the session: a copy of it for each submix tried took longer
    // than the peer's silence bound on a busy machine.
    const std::shared_ptr<const Session> session = server->sessions.sessionSnapshot();
    const Submix held = session->submixes.front();
    int fresh = 0;
    while (session->submix(numberedSubmix(fresh).hashValue()))
        ++fresh;
    send(submixFrame(AppDevice::PacketType::submix, numberedSubmix(fresh)));
    send(submixFrame(AppDevice::PacketType::submix, Submix(held.slotList, QStringLiteral("RENAMED"))));
    send(channelFrame(9));
    ASSERT_TRUE(waitFor([&] { return channelsHeard() == 1; }));
    server->delegates.read([&](const auto& d) {
        ASSERT_EQ(d.submixes.size(), 1u);
        EXPECT_EQ(d.submixes[0], held);
        EXPECT_EQ(d.submixes[0].name, QStringLiteral("RENAMED"));
    });
}

// The server's heartbeats reach a client; one that never answers is dropped.
TEST(SilentPeer, IsDroppedWhileOneThatSendsHeartbeatsStays)
{
    FakeDnsSd dnsSd;
    PeerLinkController::Settings settings = fastPeerSettings();
    settings.keepAlive.heartbeat = std::chrono::milliseconds(100);
    settings.keepAlive.silence = std::chrono::milliseconds(600);
    PeerCopy server(dnsSd, Session(), settings);
    server.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return server.isPublished(); }));
    QTcpSocket silent;
    QTcpSocket beating;
    for (QTcpSocket* socket : {&silent, &beating}) {
        socket->connectToHost(QHostAddress::LocalHost, *server.controller.devices().at(0).devicePort);
        ASSERT_TRUE(socket->waitForConnected(5000));
    }
    const QByteArray heartbeat("\x00\r\n\r\n", 5);
    QByteArray heard;
    EXPECT_TRUE(waitFor([&] {
        beating.write(heartbeat);
        beating.waitForReadyRead(50);
        heard += beating.readAll();
        silent.waitForReadyRead(5);
        silent.readAll();
        return silent.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(heard.contains(heartbeat));
    EXPECT_EQ(beating.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server.controller.devices().size(), 2u);
}

// A server of one connection on plain sockets, which speaks as a test likes
// and goes on after the copy has closed its side (Qt would close ours too).
class RawPeerServer {
public:
    RawPeerServer() = default;
    ~RawPeerServer()
    {
        if (connection_ >= 0)
            ::close(connection_);
    }
    RawPeerServer(const RawPeerServer&) = delete;
    RawPeerServer& operator=(const RawPeerServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    bool accepted()
    {
        if (connection_ < 0)
            connection_ = ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_NONBLOCK);
        return connection_ >= 0;
    }
    QByteArray heard()
    {
        char bytes[4096];
        for (ssize_t count; (count = ::recv(connection_, bytes, sizeof bytes, MSG_DONTWAIT)) > 0;)
            heard_.append(bytes, count);
        return heard_;
    }
    // All of `bytes`; false once the copy has reset the connection, or has
    // taken nothing for seconds.
    bool send(const QByteArray& bytes)
    {
        const QDeadlineTimer stalled(std::chrono::seconds(10));
        for (qsizetype sent = 0; sent < bytes.size();) {
            heard();
            const ssize_t count = ::send(connection_, bytes.constData() + sent,
                                         static_cast<std::size_t>(bytes.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (count > 0) {
                sent += count;
                continue;
            }
            if ((count < 0 && errno != EAGAIN && errno != EINTR) || stalled.hasExpired())
                return false;
            pollfd writable{connection_, POLLOUT, 0};
            ::poll(&writable, 1, 20);
        }
        return true;
    }

private:
    LoopbackListener listener_{4};
    int connection_ = -1;
    QByteArray heard_;
};

// The server a copy asked to hand over may withdraw its name and go on
// sending: the copy, now serving, takes the rest of the sync it was reading
// and nothing after it, and reads no more than its bound.
TEST(HostileOldServer, GivesTheCopyThatTookOverOnlyTheRestOfItsSyncAndIsCutOff)
{
    using PacketType = AppDevice::PacketType;
    FakeDnsSd dnsSd;
    RawPeerServer old;
    ASSERT_NE(old.port(), 0);
    dnsSd.announce(QStringLiteral("Kestrow"), old.port());
    PeerLinkController::Settings settings = patientPeerSettings();
    settings.maximumLeavingBytes = 256 * 1024;
    Session held;
    held.mixers = {Mixer(QStringLiteral("Bass"), MixerType::KestrowMixer, 300)};
    PeerCopy copy(dnsSd, held, settings);
    copy.controller.start();
    ASSERT_TRUE(waitFor([&] { return old.accepted(); }));
    // The sync's first message makes the copy a client, which asks to serve at once.
    const QJsonArray channels{InputChannel{QStringLiteral("KICK"), ChannelMode::mono, 0}.toJson()};
    ASSERT_TRUE(old.send(peer_messages::frame(PacketType::channelNames, channels)));
    ASSERT_TRUE(copy.becomes(State::client(true)));
    copy.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return old.heard().contains(peer_messages::frame(PacketType::requestToBecomeServer)); }));
    dnsSd.withdraw(QStringLiteral("Kestrow"));

    const QJsonArray mixers{Mixer(QStringLiteral("Wedge"), MixerType::KestrowMixer, 301).toJson()};
    ASSERT_TRUE(old.send(
        peer_messages::frame(PacketType::submixes, QJsonArray()) + peer_messages::frame(PacketType::mixers, mixers)
        + peer_messages::frame(PacketType::channelName,
                               InputChannel{QStringLiteral("FORGED-1"), ChannelMode::mono, 2}.toJson())
        + peer_messages::frame(PacketType::mixerName,
                               peer_messages::MixerName{300, QStringLiteral("FORGED-2")}.toJson())));
    QByteArray beats;
    for (int i = 0; i < 4096; ++i)
        beats += peer_messages::frame(PacketType::heartbeat);
    const QDeadlineTimer endless(std::chrono::seconds(30));
    while (!endless.hasExpired() && old.send(beats)) {
    }
    EXPECT_FALSE(endless.hasExpired()) << "the copy read on past its bound";
    copy.delegates.read([](const auto& d) {
        ASSERT_EQ(d.mixers.size(), 1u);
        EXPECT_EQ(d.mixers[0].id, 301);
        EXPECT_TRUE(d.channels.empty());
        EXPECT_TRUE(d.mixerNames.empty());
    });
    EXPECT_EQ(copy.controller.state(), State::server());
}

} // namespace
} // namespace kestrow::test
