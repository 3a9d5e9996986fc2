/*
 * Checks that the byte positions declared for the mixer's response payloads tile each payload
 * exactly. Every layout is listed in payload order and handed to expectContiguous(), which follows
 * the inclusive ranges from position 0 to the payload length. A second test pins the lengths of
 * the per-knob runs, since a layout could be free of gaps and still split its bytes wrongly
 * between neighbours.
 */
#include "model/MixerReceivablePacket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestrow;
using Packet = MixerReceivablePacket;

namespace {

// Fields in payload order; each must start where the previous ended, so the
// layout has no gap and no overlap and ends where the datagram does.
void expectContiguous(const std::vector<ByteRange>& fields, int payloadLength)
{
    int next = 0;
    for (const ByteRange& field : fields) {
        // EXPECT rather than ASSERT lets the walk go on: the next field is measured from this
        // one's end, so a single misplaced field doesn't hide the rest.
        EXPECT_EQ(field.first, next) << "field ending at " << field.last;
        // An inverted range such as {5, 4} counts 0 and would leave next at 5, slipping through
        // the chain unseen.
        EXPECT_GE(field.count(), 1);
        next = field.last + 1;
    }
    EXPECT_EQ(next, payloadLength);
}

// Both ends are inclusive, so equal ends make a range of one byte.
ByteRange at(int position)
{
    return {position, position};
}

} // namespace

TEST(MixerReceivablePacket, LayoutsFillTheirDatagrams)
{
    using Old = Packet::OldMixResponse::PacketRange;
    // The payload is 45 bytes, so the action byte has to sit at position 44.
    expectContiguous({Old::channelVolumes, at(Old::masterVolume), at(Old::auxVolume), Old::pansAndWidths,
                      at(Old::links), at(Old::icomVol), at(Old::rmsLevel), at(Old::group), Old::unusedRange,
                      at(Old::actionByte)},
                     48 - 3);

    using New = Packet::NewMixResponse::PacketRange;
    expectContiguous({New::channelVolumes, at(New::masterVolume), at(New::auxVolume), New::pans, New::widths,
                      at(New::bank), at(New::icomVol), at(New::rmsLevel), at(New::group), New::unusedRange,
                      at(New::actionByte)},
                     65 - 3);

    using Map = Packet::ChannelMapResponse::PacketRange;
    expectContiguous({at(Map::associatedSlot), Map::slotAssignments, Map::submixHashes, Map::submixName,
                      Map::unusedRange},
                     65 - 3);

    using Levels = Packet::SubmixLevelsResponse::PacketRange;
    expectContiguous({at(Levels::associatedSlot), at(Levels::hashHighByte), at(Levels::hashLowByte),
                      Levels::volumeLevels, Levels::panLevels, Levels::widthLevels, Levels::unusedRange,
                      at(Levels::oldHashHighByte), at(Levels::oldHashLowByte), at(Levels::reserved),
                      at(Levels::statusBits)},
                     65 - 3);

    using Info = Packet::InfoResponse;
    expectContiguous({at(Info::firmwareVersionMajor), at(Info::firmwareVersionMinor),
                      at(Info::bootloaderFWVersionMajor), at(Info::bootloaderFWVersionMinor),
                      at(Info::bootedPartition), at(Info::brightnessLevel), at(Info::lockoutsByte1),
                      at(Info::lockoutsByte2), Info::audioSourceHub, Info::mixerName},
                     25 - 3);
}

TEST(MixerReceivablePacket, PerKnobRunsHoldSixteenEntries)
{
    EXPECT_EQ(Packet::OldMixResponse::PacketRange::channelVolumes.count(), 16);
    EXPECT_EQ(Packet::NewMixResponse::PacketRange::widths.count(), 16);
    EXPECT_EQ(Packet::ChannelMapResponse::PacketRange::slotAssignments.count(), 16);
    EXPECT_EQ(Packet::SubmixLevelsResponse::PacketRange::panLevels.count(), 16);

    // Knob n's hash: high byte at 15 + 2n, low byte at 16 + 2n.
    const ByteRange hashes = Packet::ChannelMapResponse::PacketRange::submixHashes;
    // The associated slot takes position 0 and the sixteen assignments 1 to 16, so the hashes run
    // from 17 to 48, two bytes per knob.
    EXPECT_EQ(hashes.count(), 32);
    EXPECT_EQ(hashes.first, 15 + 2 * 1);
    EXPECT_EQ(hashes.last, 16 + 2 * 16);
    EXPECT_TRUE(hashes.contains(17));
    EXPECT_FALSE(hashes.contains(49));
}
