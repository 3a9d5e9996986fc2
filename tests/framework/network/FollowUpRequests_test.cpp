#include "network/FollowUpRequests.h"

#include "network/packets/MixerCommandPackets.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

Packet request(std::uint16_t mixerID, std::uint8_t selector)
{
    return Packet{static_cast<std::uint8_t>(mixerID >> 8), static_cast<std::uint8_t>(mixerID & 0xFF), 0x70, selector};
}

std::vector<Packet> drain(FollowUpRequests& requests)
{
    std::vector<Packet> sent;
    while (std::optional<Packet> next = requests.next())
        sent.push_back(*next);
    return sent;
}

// However often a request is wanted while it waits, it waits once; asked for
// twice it leaves twice, each copy at its own turn, so the other requests are
// not held back behind the repeats.
TEST(FollowUpRequests, EachRequestWaitsOnceAndLeavesAsOftenAsAskedUpToTwice)
{
    FollowUpRequests requests(8);
    const Packet mapA = request(0x0101, 0xFF);
    const Packet mapB = request(0x0102, 0xFF);
    const Packet firmwareA = request(0x0101, 0x2E);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(requests.want(mapA));
    EXPECT_TRUE(requests.want(mapB));
    EXPECT_TRUE(requests.want(firmwareA));
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(drain(requests), (std::vector<Packet>{mapA, mapB, firmwareA, mapA}));
    EXPECT_TRUE(requests.isEmpty());

    // Once sent, a request is new again.
    EXPECT_TRUE(requests.want(mapB));
    EXPECT_EQ(drain(requests), std::vector<Packet>{mapB});
}

TEST(FollowUpRequests, RefusesOnlyNewRequestsBeyondItsCapacity)
{
    FollowUpRequests requests(2);
    EXPECT_TRUE(requests.want(request(1, 0)));
    EXPECT_TRUE(requests.want(request(2, 0)));
    EXPECT_FALSE(requests.want(request(3, 0)));
    EXPECT_TRUE(requests.want(request(1, 0))) << "a waiting request is no new entry";
    requests.clear();
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(requests.want(request(3, 0)));
}

// A versions request leaves ahead of the knob maps that wait, however many:
// a new mixer joins by answering it while a whole rig that just joined still
// has its maps asked for. Among themselves each rank keeps its order.
TEST(FollowUpRequests, VersionsRequestsLeaveAheadOfTheRest)
{
    const auto versions = [](std::uint16_t id) {
        return MixerCommandPackets::setParameter(id, 0x2C, 0x2E);
    };
    FollowUpRequests requests(8);
    const Packet mapA = request(0x0101, 0xFF);
    const Packet mapB = request(0x0102, 0xFF);
    EXPECT_TRUE(requests.want(mapA));
    EXPECT_TRUE(requests.want(mapA));
    EXPECT_TRUE(requests.want(versions(0x0201)));
    EXPECT_TRUE(requests.want(mapB));
    EXPECT_TRUE(requests.want(versions(0xFFFF)));
    EXPECT_EQ(requests.size(), 4u);
    EXPECT_EQ(drain(requests), (std::vector<Packet>{versions(0x0201), versions(0xFFFF), mapA, mapB, mapA}));
}

} // namespace
} // namespace kestrow
