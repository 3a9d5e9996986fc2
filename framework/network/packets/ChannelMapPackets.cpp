/*
 * Builds the packets that tell a mixer what its knobs play: the whole map in one, a submix's
 * channels in another, and its hash, levels and name in a third. newlyAssignedKnobs compares a
 * mixer with its stored copy and gives the list that assignment turns into its marker byte.
 * submixChannels and submixLevels both take their slots from sendableSlots, so a given position
 * means the same submix slot in both packets. Input that cannot be sent is logged and gives no
 * packet.
 */
#include "network/packets/ChannelMapPackets.h"

#include "network/NetworkLog.h"
#include "network/UDPPacket.h"
#include "network/packets/PacketWriter.h"
#include "network/packets/Utf8Field.h"

namespace kestrow::ChannelMapPackets {

namespace {

constexpr int knobs = 16;
constexpr std::uint8_t noSource = 0xFF;
constexpr std::uint8_t submixSource = 0xFE;

// Tested at 64 bits, before any narrowing: a cast alone would turn 256 into 0, another channel's
// number.
bool fitsByte(std::int64_t number)
{
    return number >= 0 && number <= 0xFF;
}

// Empty slots close up: a list of A, empty, B gives A, B. A position in the packets is therefore
// not an index into slotList.
std::vector<Submix::Slot> filledSlots(const Submix& submix)
{
    std::vector<Submix::Slot> filled;
    for (const auto& slot : submix.slotList) {
        if (slot)
            filled.push_back(*slot);
    }
    return filled;
}

// The filled slots when every channel number fits its byte, else none.
std::optional<std::vector<Submix::Slot>> sendableSlots(int knob, const Submix& submix)
{
    // submixChannels writes knob + 1 as the associated slot, so a knob of -1 would become 0, the
    // slot of the whole map.
    if (knob < 0 || knob >= knobs) {
        qCWarning(networkLog) << "Submix not sent: knob" << knob << "is outside 0-15";
        return std::nullopt;
    }
    std::vector<Submix::Slot> filled = filledSlots(submix);
    // The builders subtract this size from 16 in unsigned arithmetic to get their fill count; 17
    // slots would wrap it to a huge number.
    if (filled.size() > std::size_t(knobs)) {
        qCWarning(networkLog) << "Submix" << submix.name << "not sent: it has" << filled.size() << "filled slots";
        return std::nullopt;
    }
    for (const Submix::Slot& slot : filled) {
        if (!fitsByte(slot.channel.channelNumber)) {
            qCWarning(networkLog) << "Submix" << submix.name << "not sent: channel" << slot.channel.channelNumber
                                  << "does not fit its byte";
            return std::nullopt;
        }
    }
    return filled;
}

} // namespace

std::vector<int> newlyAssignedKnobs(const Mixer& mixer, const Mixer* stored)
{
    std::vector<int> knobsWithNewSubmix;
    const auto& channels = mixer.mix.channels;
    // Bounded by the mix as well, since a mix with fewer than sixteen knobs is only refused later,
    // in assignment.
    for (int knob = 0; knob < knobs && knob < int(channels.size()); ++knob) {
        const auto& source = channels[std::size_t(knob)].source;
        if (!source || source->contentType() != MapsToKnobContentType::submix)
            continue;
        // With no stored mixer, or one whose mix is too short to have this knob, every submix
        // found counts as new.
        const bool storedHasIt = stored && std::size_t(knob) < stored->mix.channels.size()
            && stored->mix.channels[std::size_t(knob)].source == source;
        if (!storedHasIt)
            knobsWithNewSubmix.push_back(knob);
    }
    return knobsWithNewSubmix;
}

std::optional<Packet> assignment(const Mixer& mixer, const std::vector<int>& newlyAssigned)
{
    // With fewer knobs the padding would supply the missing source bytes as 0, the same byte that
    // slotID 0 gives.
    if (mixer.mix.channels.size() != std::size_t(knobs)) {
        qCWarning(networkLog) << "Channel map not sent: the mix has" << mixer.mix.channels.size() << "knobs";
        return std::nullopt;
    }
    PacketWriter packet(mixer.id, UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE);
    packet.byte(0x00); // associated slot 0: the whole map
    for (const MixerChannel& channel : mixer.mix.channels) {
        if (!channel.source) {
            packet.byte(noSource);
        } else if (channel.source->contentType() == MapsToKnobContentType::submix) {
            packet.byte(submixSource);
        } else if (fitsByte(channel.source->slotID())) {
            packet.byte(static_cast<std::uint8_t>(channel.source->slotID()));
        } else {
            qCWarning(networkLog) << "Channel map not sent: input channel" << channel.source->slotID()
                                  << "does not fit its byte";
            return std::nullopt;
        }
    }
    // 0xFF means no knob is new, 1 to 16 name the single new knob, and 0x00 stands for several.
    // Knob 4 alone gives 5; knobs 4 and 9 together give 0.
    std::uint8_t marker = 0xFF;
    if (newlyAssigned.size() == 1)
        marker = static_cast<std::uint8_t>(newlyAssigned.front() + 1);
    else if (newlyAssigned.size() > 1)
        marker = 0x00;
    // Header, slot and sixteen sources take 20 bytes; the first padding puts the marker at offset
    // 43.
    return packet.padTo(43).byte(marker).padTo(assignmentLength).take();
}

std::optional<Packet> submixChannels(std::uint16_t mixerID, int knob, const Submix& submix)
{
    const auto filled = sendableSlots(knob, submix);
    if (!filled)
        return std::nullopt;
    PacketWriter packet(mixerID, UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE);
    packet.byte(static_cast<std::uint8_t>(knob + 1));
    for (const Submix::Slot& slot : *filled)
        packet.byte(static_cast<std::uint8_t>(slot.channel.channelNumber));
    // Unused positions need 0xFF rather than 0, because 0 is itself a channel number.
    packet.repeat(noSource, std::size_t(knobs) - filled->size());
    qCDebug(networkLog) << "Submix Slot Count:" << submix.slotList.size() << "Submix Active #:" << filled->size();
    return packet.padTo(assignmentLength).take();
}

std::optional<Packet> submixLevels(std::uint16_t mixerID, int knob, const Submix& submix)
{
    const auto filled = sendableSlots(knob, submix);
    if (!filled)
        return std::nullopt;
    const std::uint16_t hash = submix.hashValue();
    PacketWriter packet(mixerID, UDPPacket::SET_ALL_SUBMIX_LEVELS_PACKET_TYPE);
    packet.byte(static_cast<std::uint8_t>(knob + 1))
        .byte(static_cast<std::uint8_t>(hash >> 8))
        .byte(static_cast<std::uint8_t>(hash & 0xFF));
    // Each run is filled up to sixteen bytes, so volumes start at offset 6, pans at 22 and widths
    // at 38 however many slots are filled. Three filled slots leave 13 zeros after each run.
    const std::size_t unused = std::size_t(knobs) - filled->size();
    for (const Submix::Slot& slot : *filled)
        packet.byte(slot.volume);
    packet.repeat(0x00, unused);
    for (const Submix::Slot& slot : *filled)
        packet.byte(slot.pan);
    packet.repeat(0x00, unused);
    for (const Submix::Slot& slot : *filled)
        packet.byte(slot.width);
    packet.repeat(0x00, unused);
    // Cut here on a character boundary, because field would cut at a plain byte count.
    const QByteArray name = utf8Prefix(submix.name, submixNameCapacity);
    qCDebug(networkLog) << "SubmixSentNameUTF8:" << QString::fromUtf8(name);
    // The name starts at offset 54, so its 11-byte field ends the packet at 65 bytes without
    // padding.
    return packet.field(name, submixNameCapacity).take();
}

} // namespace kestrow::ChannelMapPackets
