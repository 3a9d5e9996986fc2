/*
 * Checks the two packets that carry a whole mix, the 48-byte old form (0x69) and the 65-byte new
 * form (0x6B). The tests start from one sixteen-knob mix, change what they are about, and compare
 * the recorded packets with expected bytes pieced together by concat and times. The forms differ
 * mainly in widths: the old one has room for a width only in place of a linked knob's pan, while
 * the new one sends all sixteen.
 */
#include "support/RecordingHandler.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::RecordingHandler;

// All sixteen channels at volume 0.5, pan 0.5, width 1.0; master 1.0, aux 0,
// intercom 0.75.
Mix halfwayMix(std::uint8_t links = 0)
{
    std::vector<MixerChannel> channels(16);
    for (MixerChannel& channel : channels) {
        channel.volume.level = 0.5f;
        channel.pan.level = 0.5f;
        channel.width.level = 1.0f;
    }
    return Mix(channels, 1.0f, 0.0f, 0.75f, links);
}

Packet concat(std::initializer_list<Packet> parts)
{
    Packet packet;
    for (const Packet& part : parts)
        packet.insert(packet.end(), part.begin(), part.end());
    return packet;
}

Packet times(std::size_t count, std::uint8_t value)
{
    // Parentheses pick the count-and-value constructor; braces would ask for a list of two bytes.
    return Packet(count, value);
}

// Levels are scaled by 255 and the fraction is dropped: 0.5 gives 127.5 and so 0x7F, 0.75 gives
// 191.25 and so 0xBF. The parts add up to 3 + 16 + 2 + 16 + 2 + 2 + 6 + 1 = 48 bytes.
TEST(OldMixPacket, GoldenBytes)
{
    RecordingHandler handler;
    handler.sendMix(0x0102, halfwayMix());
    ASSERT_EQ(handler.packets().size(), 2u); // the default count
    EXPECT_EQ(handler.packets()[1], handler.packets()[0]);
    EXPECT_EQ(handler.packets()[0], concat({{0x01, 0x02, 0x69}, // device 0x0102, old whole mix
                                          times(16, 0x7F),    // channel volumes
                                          {0xFF, 0x00},       // master, aux
                                          times(16, 0x7F),    // pans
                                          {0x00, 0xBF},       // links, intercom
                                          {0x00, 0x00},       // rms level, group
                                          times(6, 0xFF),     // unused
                                          {0x02}}));          // volume mode
}

// Pans start at byte 21, and link bit n covers the knobs at indexes 2n and 2n + 1. The second
// knob's byte is therefore 22 + 2n: bit 0 gives byte 22, bit 7 gives byte 36. The first knob of
// the pair keeps its pan.
TEST(OldMixPacket, LinkedPairsSendTheSecondKnobsWidth)
{
    struct Case {
        std::uint8_t links;
        std::vector<int> widthBytes; // packet bytes that carry a width
    };
    // Bit 7 links knobs 15 and 16 like every other bit links its pair.
    const Case cases[] = {{0x01, {22}}, {0x80, {36}}, {0x81, {22, 36}}, {0xFF, {22, 24, 26, 28, 30, 32, 34, 36}}};
    for (const Case& c : cases) {
        Mix mix = halfwayMix(c.links);
        for (MixerChannel& channel : mix.channels)
            channel.width.level = 0.2f; // 51, told apart from the pans
        RecordingHandler handler;
        handler.sendMix(0x0102, mix, 1);
        ASSERT_EQ(handler.packets().size(), 1u);
        for (int byte = 21; byte <= 36; ++byte) {
            const bool width = std::find(c.widthBytes.begin(), c.widthBytes.end(), byte) != c.widthBytes.end();
            // The casts to int make a failure print numbers, since a uint8_t would be streamed as
            // a character.
            EXPECT_EQ(handler.packets()[0][std::size_t(byte)], width ? 51 : 0x7F) << "links " << int(c.links) << " byte " << byte;
        }
        EXPECT_EQ(handler.packets()[0][37], c.links);
    }
}

TEST(OldMixPacket, LevelsAreClampedToTheirByte)
{
    Mix mix = halfwayMix();
    // Scaled by 255 these would be 382.5 and -51, neither of which fits a byte.
    mix.channels[0].volume.level = 1.5f;
    mix.channels[1].volume.level = -0.2f;
    RecordingHandler handler;
    handler.sendMix(0x0102, mix, 1);
    ASSERT_EQ(handler.packets().size(), 1u);
    EXPECT_EQ(handler.packets()[0][3], 0xFF);
    EXPECT_EQ(handler.packets()[0][4], 0x00);
}

TEST(NewMixPacket, GoldenBytesWhateverTheLinks)
{
    // The mixer supplies the id and group 33, while the levels come from the mix passed beside it:
    // the mixer's own mix is a default one here.
    Mixer mixer(QStringLiteral("Mixer"), MixerType::KestrowMixerCard, 0x0102, Mix(), 33);
    const Packet expected = concat({{0x01, 0x02, 0x6B}, // mixer 0x0102, new whole mix
                                    times(16, 0x7F),    // channel volumes
                                    {0xFF, 0x00},       // master, aux
                                    times(16, 0x7F),    // pans
                                    times(16, 0xFF),    // widths
                                    {0x00, 0xBF, 0x00}, // bank, intercom, rms level
                                    {0x21},             // group 33
                                    {0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF},
                                    {0x02}});           // volume mode
    ASSERT_EQ(expected.size(), 65u);
    for (std::uint8_t links : {0x00, 0x01, 0x80}) {
        RecordingHandler handler;
        handler.new_sendMix(mixer, halfwayMix(links));
        ASSERT_EQ(handler.packets().size(), 2u);
        EXPECT_EQ(handler.packets()[0], expected) << int(links);
    }
}

TEST(WholeMixPackets, MixesTheyCannotCarrySendNothing)
{
    RecordingHandler handler;
    // The group travels in one byte, so 256 is the first value that does not fit. It is set after
    // construction, leaving the mixer otherwise ordinary.
    Mixer outOfRangeGroup(QStringLiteral("Mixer"), MixerType::KestrowMixer, 0x0102, Mix(), 0);
    outOfRangeGroup.group = 256;
    handler.new_sendMix(outOfRangeGroup, halfwayMix());

    // Both forms have exactly sixteen places per level, so a mix with fifteen knobs is refused as
    // a whole rather than padded.
    Mix fifteenKnobs = halfwayMix();
    fifteenKnobs.channels.pop_back();
    handler.sendMix(0x0102, fifteenKnobs);
    handler.new_sendMix(Mixer(), fifteenKnobs);
    EXPECT_TRUE(handler.packets().empty());
}

} // namespace
} // namespace kestrow
