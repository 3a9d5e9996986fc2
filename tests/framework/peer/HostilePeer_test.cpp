#include "support/PeerFixture.h"

#include "peer/PeerMessages.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

using State = BonjourControllerState;

// A server and a raw TCP peer that sends whatever bytes a test likes.
class HostilePeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        BonjourController::Settings settings = fastPeerSettings();
        settings.maximumFrameSize = 64 * 1024;
        settings.resignRestartDelay = std::chrono::seconds(60);
        server = std::make_unique<PeerCopy>(dnsSd, Session(), settings);
        server->controller.becomeServer();
        ASSERT_TRUE(waitFor([&] { return server->isPublished(); }));
        peer.connectToHost(QHostAddress::LocalHost, *server->controller.devices().at(0).devicePort);
        ASSERT_TRUE(peer.waitForConnected(5000));
        ASSERT_TRUE(waitFor([&] { return server->controller.devices().size() == 2; }));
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

    static QByteArray channelFrame(std::int64_t number)
    {
        return peer_messages::frame(AppDevice::PacketType::channelName,
                                    InputChannel{QStringLiteral("OK"), ChannelMode::mono, number}.toJson());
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
    send(QByteArray("\x09{}\r\n\r\n"));                  // unknown type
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

TEST_F(HostilePeer, AnEndlessFrameIsCutOff)
{
    const QByteArray chunk(16 * 1024, 'x');
    for (int i = 0; i < 8 && peer.state() == QAbstractSocket::ConnectedState; ++i) {
        peer.write(chunk);
        peer.waitForBytesWritten(1000);
    }
    EXPECT_TRUE(waitFor([&] {
        peer.waitForReadyRead(10);
        peer.readAll();
        return peer.state() == QAbstractSocket::UnconnectedState;
    }));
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
    EXPECT_EQ(server->delegates.read([](const auto& d) {
        return std::count(d.states.begin(), d.states.end(), State::client(false));
    }), 1);
}

} // namespace
} // namespace kestrow::test
