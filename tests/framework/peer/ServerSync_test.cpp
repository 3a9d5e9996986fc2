#include "peer/PeerMessages.h"
#include "peer/ServerSync.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <vector>

namespace kestrow::test {
namespace {

using PacketType = AppDevice::PacketType;

QByteArray pageOf(std::size_t count)
{
    QJsonArray list;
    for (std::size_t i = 0; i < count; ++i)
        list.append(Mixer(QStringLiteral("Wedge"), MixerType::KestrowMixer, static_cast<std::uint16_t>(100 + i)).toJson());
    return peer_messages::frame(PacketType::mixers, list);
}

// The frames a server sends after the names and submixes of its sync, and
// how many of them belong to it: every page but the last is full, and a
// copy takes no more mixers from a peer than a session may hold.
TEST(ServerSync, EndsAtTheFirstFrameThatDoesNotContinueIt)
{
    const QByteArray full = pageOf(peer_messages::maximumMixersPerMessage);
    const QByteArray heartbeat = peer_messages::frame(PacketType::heartbeat);
    const QByteArray rename = peer_messages::frame(
        PacketType::mixerName, peer_messages::MixerName{100, QStringLiteral("FORGED")}.toJson());
    struct Case {
        const char* what;
        std::vector<QByteArray> after;
        std::size_t belonging;
    };
    const std::vector<Case> cases{
        {"an empty session's page, then a list passed on", {pageOf(0), pageOf(3)}, 1},
        {"a short page, then a rename", {pageOf(5), rename}, 1},
        {"full pages, then a short one, then a list", {full, full, pageOf(7), pageOf(2)}, 3},
        {"full pages up to what a session holds, then more", {full, full, full, full, full}, 4},
        {"a heartbeat where a page belongs", {heartbeat, pageOf(1)}, 0},
    };
    for (const Case& c : cases) {
        ServerSync sync;
        ASSERT_TRUE(sync.continuesWith(peer_messages::frame(PacketType::channelNames, QJsonArray())));
        ASSERT_TRUE(sync.continuesWith(peer_messages::frame(PacketType::submixes, QJsonArray())));
        std::size_t belonging = 0;
        for (const QByteArray& frame : c.after)
            belonging += sync.continuesWith(frame) ? 1 : 0;
        EXPECT_EQ(belonging, c.belonging) << c.what;
        EXPECT_TRUE(sync.isOver()) << c.what;
    }
}

TEST(ServerSync, TakesItsPartsOnlyInTheirOrder)
{
    ServerSync sync;
    EXPECT_FALSE(sync.continuesWith(peer_messages::frame(PacketType::submixes, QJsonArray())));
    EXPECT_FALSE(sync.continuesWith(peer_messages::frame(PacketType::channelNames, QJsonArray())));
    EXPECT_TRUE(sync.isOver());
}

} // namespace
} // namespace kestrow::test
