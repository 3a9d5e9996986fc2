#include "peer/PeerConnection.h"

#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrow::test {
namespace {

// `farEnd` connects to `listener`; the listener's end, for a PeerConnection.
std::unique_ptr<QTcpSocket> acceptedFrom(QTcpServer& listener, QTcpSocket& farEnd)
{
    farEnd.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!farEnd.waitForConnected(5000) || !listener.waitForNewConnection(5000))
        return nullptr;
    std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
    if (socket)
        socket->setParent(nullptr);
    return socket;
}

// A connection whose far end the test reads, or not, on the test's thread.
// Facing a far end that does not read, its socket has a small send buffer, so
// what is not taken soon stays in the connection's backlog, not the system's.
class WritingConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    }

    void connect(bool farEndReads)
    {
        if (!farEndReads) {
            farEnd.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            farEnd.setReadBufferSize(1);   // Qt stops taking bytes off the socket
        }
        std::unique_ptr<QTcpSocket> socket = acceptedFrom(listener, farEnd);
        ASSERT_TRUE(socket);
        if (!farEndReads)
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8192);
        PeerConnection::Limits limits;
        limits.maximumWriteBacklog = 32 * 1024;
        PeerConnection::KeepAlive quiet;   // neither heartbeats nor silence in the bytes counted
        quiet.heartbeat = std::chrono::minutes(1);
        quiet.silence = std::chrono::minutes(1);
        connection = std::make_unique<PeerConnection>(
            std::move(socket), limits, quiet,
            PeerConnection::Handlers{{}, {}, [this](const QString& error) { closed = error; }});
    }

    // Writes `bursts` bursts of 48 KiB, each in one go as a relay to many
    // clients writes. Between them the event loop runs and a far end that
    // reads takes what has arrived.
    void writeBursts(int bursts)
    {
        const QByteArray frame(4096, 'x');
        for (int burst = 0; burst < bursts && !closed; ++burst) {
            for (int n = 0; n < 12; ++n)
                connection->write(frame);
            QCoreApplication::processEvents();
            while (farEnd.readBufferSize() == 0 && farEnd.waitForReadyRead(5))
                received += farEnd.readAll();
        }
    }

    QTcpServer listener;
    QTcpSocket farEnd;
    std::unique_ptr<PeerConnection> connection;
    std::optional<QString> closed;
    QByteArray received;
};

TEST_F(WritingConnection, BurstsLargerThanTheBacklogReachAPeerThatReads)
{
    connect(true);
    constexpr int bursts = 40;
    writeBursts(bursts);
    EXPECT_TRUE(waitFor([&] {
        farEnd.waitForReadyRead(10);
        received += farEnd.readAll();
        return received.size() == bursts * 12 * 4096 || closed;
    }));
    EXPECT_FALSE(closed) << closed->toStdString();
    EXPECT_EQ(received.size(), bursts * 12 * 4096);
}

// An edit says when it was written, and its peer counts any later arrival
// against its age: its bytes leave then, also when the writing thread is held
// up before its loop turns again (a blocking call into the DNS-SD daemon).
TEST_F(WritingConnection, AFrameLeavesWhenWrittenNotWhenTheLoopTurnsNext)
{
    connect(true);
    const QByteArray frame("x\r\n\r\n");
    connection->write(frame);
    // Only the far end is waited on: the writer's loop does not turn.
    ASSERT_TRUE(farEnd.waitForReadyRead(5000));
    EXPECT_EQ(farEnd.readAll(), frame);
}

TEST_F(WritingConnection, APeerThatNeverReadsIsDroppedOnceTheBacklogIsFull)
{
    connect(false);
    writeBursts(400);
    ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));
    EXPECT_EQ(*closed, QStringLiteral("does not read what is sent to it"));
    EXPECT_FALSE(connection->isConnected());
}

// A connection whose peer's frames the test handles, its limits as a server's.
class ReadingConnection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(listener.listen(QHostAddress::LocalHost)); }

    void connect(std::function<void(const QByteArray&)> handle)
    {
        std::unique_ptr<QTcpSocket> socket = acceptedFrom(listener, farEnd);
        ASSERT_TRUE(socket);
        PeerConnection::KeepAlive patient;
        patient.silence = std::chrono::minutes(1);
        PeerConnection::Limits limits;
        limits.maximumBusyPerSecond = std::chrono::milliseconds(250);
        connection = std::make_unique<PeerConnection>(std::move(socket), limits, patient,
                                                      PeerConnection::Handlers{{}, std::move(handle), {}});
    }

    void send(int frames)
    {
        farEnd.write(QByteArray("x\r\n\r\n").repeated(frames));
        ASSERT_TRUE(farEnd.waitForBytesWritten(5000));
    }

    QTcpServer listener;
    QTcpSocket farEnd;
    std::unique_ptr<PeerConnection> connection;
};

// Frames that take long to handle are spread over the seconds, so that one
// peer cannot hold the thread its connections share; none is lost.
TEST_F(ReadingConnection, APeersFramesTakeOnlyPartOfEachSecond)
{
    int handled = 0;
    connect([&](const QByteArray&) {
        QThread::msleep(100);
        ++handled;
    });
    constexpr int frames = 12;   // 1.2 s of handling: about four seconds' shares
    send(frames);
    QElapsedTimer started;
    started.start();
    waitFor([&] { return handled == frames; }, std::chrono::milliseconds(2000));
    EXPECT_LT(handled, frames) << "handled within " << started.elapsed() << " ms";
    EXPECT_TRUE(waitFor([&] { return handled == frames; }));
    EXPECT_TRUE(connection->isConnected());
}

// One frame that takes longer than a second is paid for in full: the next
// waits for the shares of the seconds it took, not merely for the next second.
TEST_F(ReadingConnection, AFrameLongerThanASecondHoldsBackThePeersNextFrame)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> startedAt;
    std::vector<qint64> endedAt;
    connect([&](const QByteArray&) {
        startedAt.push_back(clock.elapsed());
        if (startedAt.size() == 1)
            QThread::msleep(1200);
        endedAt.push_back(clock.elapsed());
    });
    send(2);
    ASSERT_TRUE(waitFor([&] { return endedAt.size() == 2; }, std::chrono::seconds(30)));
    // 1.2 s at a quarter of each second: about 2.6 s more to wait.
    EXPECT_GE(startedAt[1] - endedAt[0], 2000);
}

} // namespace
} // namespace kestrow::test
