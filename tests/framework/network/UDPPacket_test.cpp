/*
 * Pins the byte values that go on the wire: which bytes are packet types, and which selector byte
 * each kind of levels request gives.
 */
#include "network/LevelsRequestType.h"
#include "network/UDPPacket.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

TEST(UDPPacket, EveryByteNamesAtMostOneTypeAndRoundTrips)
{
    int named = 0;
    // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and never end the loop.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        if (const auto type = UDPPacket::fromRawValue(std::uint8_t(byte))) {
            EXPECT_EQ(int(*type), byte);
            ++named;
        }
    }
    // Adding or removing a type changes this count.
    EXPECT_EQ(named, 18);
    EXPECT_EQ(UDPPacket::fromRawValue(0x64), std::nullopt);
    EXPECT_EQ(UDPPacket::fromRawValue(0x00), std::nullopt);
    EXPECT_EQ(UDPPacket::fromRawValue(0xFF), UDPPacket::HUB_STATUS_PACKET_TYPE);
    EXPECT_EQ(UDPPacket::fromRawValue(0x42), UDPPacket::MIXER_INFO_32CH_RESPONSE_PACKET_TYPE);
}

TEST(LevelsRequestType, SelectorBytes)
{
    struct Case {
        LevelsRequestType type;
        std::optional<std::uint8_t> selector;
    };
    // Submix assignments give 0x01 + knob and levels 0x11 + knob, for knobs 0 to 15. Unchecked,
    // knob -1 would give 0x00, the selector of the mix levels.
    const Case cases[] = {
        {LevelsRequestType::mixChannelLevels(), 0x00},
        {LevelsRequestType::mixChannelAssignments(), 0xFF},
        {LevelsRequestType::submixChannelAssignments(0), 0x01},
        {LevelsRequestType::submixChannelAssignments(15), 0x10},
        {LevelsRequestType::submixChannelLevels(0), 0x11},
        {LevelsRequestType::submixChannelLevels(15), 0x20},
        {LevelsRequestType::submixChannelLevels(16), std::nullopt},
        {LevelsRequestType::submixChannelAssignments(-1), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type.selector(), c.selector) << "knob " << c.type.knob();
}

} // namespace
} // namespace kestrow
