/*
 * Checks the peer protocol against a recorded byte stream in both directions. In one test a raw
 * socket joins a real server and the bytes it gets must equal the recording, apart from edit
 * times; in the other a plain TCP server plays the recording to a real client, whose delegates
 * must hear the same records. Both sides use the same sample session and the same two edits, built
 * by the helpers here, so changing a helper or the sample breaks the match with the recording.
 */
#include "support/PeerFixture.h"
#include "framework/persistence/SessionSamples.h"

#include "peer/PeerMessages.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

// What a server of the program sent a new client before its C++ types took
// their present names, as bytes: the sync of the sample session (channel names,
// submixes, mixers), then two edits, channel 5 named "Vox 2" and Bob's master
// at a quarter. Copies of either side must keep understanding each other.
QByteArray earlierFrames()
{
    QFile file(QStringLiteral(KESTROW_SOURCE_DIR "/tests/framework/peer/fixtures/peer-frames-before-renaming.bin"));
    // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
    // value. If the file can't be opened, the result is empty and the comparisons fail.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The sample session with Bob last heard at a fixed time, as the frames carry it.
Session sentSession()
{
    Session session = sampleSession();
    // A fixed time is needed because this value is part of the bytes compared.
    session.mixers.modify(1, [](Mixer& mixer) { mixer.lastResponseTime = 1'700'000'200.5; });
    return session;
}

InputChannel renamedChannel(const Session& session)
{
    InputChannel channel = session.inputChannels[5];
    channel.name = QStringLiteral("Vox 2");
    return channel;
}

Mixer movedMixer(const Session& session)
{
    Mixer mixer = session.mixers[1];
    mixer.mix.masterVolume.level = 0.25f;
    return mixer;
}

// The frames less the times an edit now says it was made and sent: keys an
// earlier copy never reads.
QByteArray withoutEditTimes(const QByteArray& frames)
{
    // The leading comma goes with the key, so {"a":1,"editedAgo":12} becomes {"a":1} and stays
    // valid JSON. The raw string needs its own delimiter since the pattern itself contains a
    // parenthesis followed by a quote.
    static const QRegularExpression times(QStringLiteral(R"re(,"(editedAgo|editedAt|madeAt|sentUptime)":[-0-9.e+]+)re"));
    return QString::fromUtf8(frames).remove(times).toUtf8();
}

TEST(EarlierPeer, AServerSendsANewClientTheSameBytes)
{
    FakeDnsSd dnsSd;
    const Session session = sentSession();
    PeerCopy server(dnsSd, session);
    server.controller.becomeServer();
    ASSERT_TRUE(waitFor([&] { return server.isPublished(); }));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, *server.controller.devices().at(0).devicePort);
    ASSERT_TRUE(peer.waitForConnected(5000));
    AppDevice device;
    device.deviceName = QStringLiteral("raw");
    // The raw socket introduces itself as a device, as a joining copy does, before it waits for
    // the sync.
    peer.write(peer_messages::frame(AppDevice::PacketType::systemInfo, device.toJson()));
    ASSERT_TRUE(peer.waitForBytesWritten(5000));

    QByteArray received;
    // Counts the blank-line terminators that end each frame. The buffer is kept between calls, so
    // the count is a running total: 3 frames of sync, then 5 with the two edits.
    const auto receivedFrames = [&](qsizetype count) {
        return waitFor([&] {
            peer.waitForReadyRead(10);
            received += peer.readAll();
            return received.count("\r\n\r\n") >= count;
        });
    };
    // The edits wait for the whole sync, which fixes the frame order that the byte comparison
    // relies on.
    ASSERT_TRUE(receivedFrames(3)) << "the sync";
    server.controller.sendChannelName(renamedChannel(session));
    server.controller.sendMixer(movedMixer(session));
    ASSERT_TRUE(receivedFrames(5)) << "the edits";
    // Checked on the unstripped bytes, since the next comparison removes this key and would not
    // notice its absence.
    EXPECT_TRUE(received.contains("\"editedAgo\":")) << "the rename says when it was made";
    EXPECT_EQ(withoutEditTimes(received), earlierFrames());
}

TEST(EarlierPeer, AClientTakesAnEarlierServersSyncAndEdits)
{
    FakeDnsSd dnsSd;
    QTcpServer earlierServer;
    ASSERT_TRUE(earlierServer.listen(QHostAddress::LocalHost));
    // Sends the whole recording as soon as the client connects, without reading anything from it.
    // The socket is a child of the server and is freed with it.
    QObject::connect(&earlierServer, &QTcpServer::newConnection, &earlierServer, [&] {
        QTcpSocket* client = earlierServer.nextPendingConnection();
        client->write(earlierFrames());
    });
    dnsSd.announce(QStringLiteral("Kestrow (earlier)"), earlierServer.serverPort());

    const Session session = sentSession();
    PeerCopy client(dnsSd, session, patientPeerSettings());
    client.controller.start();
    ASSERT_TRUE(client.becomes(PeerRole::client(true)));
    ASSERT_TRUE(waitFor([&] {
        // Three mixers are the two of the sync plus the moved one; the renamed channel arrives
        // separately in channels.
        return client.delegates.read([](const auto& d) { return d.mixers.size() >= 3 && !d.channels.empty(); });
    }));

    client.delegates.read([&](const RecordingPeerDelegates& heard) {
        ASSERT_EQ(heard.channelLists.size(), 1u);
        ASSERT_EQ(heard.channelLists[0].size(), session.inputChannels.size());
        for (std::size_t i = 0; i < session.inputChannels.size(); ++i) {
            EXPECT_EQ(heard.channelLists[0][i].name, session.inputChannels[i].name) << i;
            EXPECT_EQ(heard.channelLists[0][i].mode, session.inputChannels[i].mode) << i;
        }
        ASSERT_EQ(heard.submixLists.size(), 1u);
        ASSERT_EQ(heard.submixLists[0].size(), session.submixes.size());
        for (std::size_t i = 0; i < session.submixes.size(); ++i) {
            EXPECT_EQ(heard.submixLists[0][i].name, session.submixes[i].name) << i;
            EXPECT_EQ(heard.submixLists[0][i].slotList, session.submixes[i].slotList) << i;
        }
        // The second mixer appears twice, first as synced and then with its master at a quarter,
        // in the order the frames carry them.
        const std::vector<Mixer> sent = {session.mixers[0], session.mixers[1], movedMixer(session)};
        ASSERT_EQ(heard.mixers.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(heard.mixers[i].id, sent[i].id) << i;
            EXPECT_EQ(heard.mixers[i].name, sent[i].name) << i;
            EXPECT_EQ(heard.mixers[i].mix, sent[i].mix) << i;
        }
        // A synced list is recorded in channelLists and a single edit in channels, so the rename
        // must be the one entry here.
        ASSERT_EQ(heard.channels.size(), 1u);
        EXPECT_EQ(heard.channels[0].name, renamedChannel(session).name);
        EXPECT_EQ(heard.channels[0].channelNumber, renamedChannel(session).channelNumber);
    });
}

} // namespace
} // namespace kestrow::test
