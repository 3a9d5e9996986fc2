/*
 * Writes a whole mix into one packet, in an older and a newer form. Both builders first call
 * hasSixteenChannels, because the fields after the per-knob runs have no offsets of their own and
 * land correctly only if each run has its full length. A refused mix is logged and gives no
 * packet.
 */
#include "network/packets/MixPackets.h"

#include "model/LevelConversion.h"
#include "network/NetworkLog.h"
#include "network/UDPPacket.h"
#include "network/packets/PacketWriter.h"

#include <array>

namespace kestrow::MixPackets {

namespace {

constexpr std::size_t knobs = 16;

bool hasSixteenChannels(const Mix& mix)
{
    if (mix.channels.size() == knobs)
        return true;
    qCWarning(networkLog) << "Mix not sent: it has" << mix.channels.size() << "channels, a mixer has" << knobs;
    return false;
}

} // namespace

std::optional<Packet> oldMix(std::uint16_t deviceID, const Mix& mix)
{
    if (!hasSixteenChannels(mix))
        return std::nullopt;
    // The order of these calls is the wire layout, so inserting or dropping a field moves all the
    // fields after it.
    return PacketWriter(deviceID, UDPPacket::OLD_SET_ALL_PARAMETERS_PACKET_TYPE)
        .bytes(mix.volumes())
        .bytes(mix.pansOrWidths())
        .byte(mix.links)
        .byte(toByteValue(mix.intercomVolume.level))
        .byte(0x00) // rms level
        .byte(0x00) // group
        .repeat(0xFF, 6)
        .byte(MixerSendablePacket::ActionBytes::VOLUME_MODE)
        .take();
}

// Only the id and the group come from `mixer`; its own mix is not read, so the levels sent are
// those of `mix`.
std::optional<Packet> newMix(const Mixer& mixer, const Mix& mix)
{
    if (!hasSixteenChannels(mix))
        return std::nullopt;
    // Checked before the cast below, which would turn group 256 into 0.
    if (mixer.group < 0 || mixer.group > 255) {
        qCWarning(networkLog) << "Mix not sent: group" << mixer.group << "does not fit its byte";
        return std::nullopt;
    }
    PacketWriter packet(mixer.id, UDPPacket::NEW_SET_ALL_PARAMETERS_PACKET_TYPE);
    packet.bytes(mix.volumes());
    // All sixteen pans go first and then all sixteen widths, not pan and width knob by knob.
    for (const MixerChannel& channel : mix.channels)
        packet.byte(toByteValue(channel.pan.level));
    for (const MixerChannel& channel : mix.channels)
        packet.byte(toByteValue(channel.width.level));
    return packet.byte(0x00) // bank
        .byte(toByteValue(mix.intercomVolume.level))
        .byte(0x00) // rms level
        .byte(static_cast<std::uint8_t>(mixer.group))
        .bytes(std::array<std::uint8_t, 7>{0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF})
        .byte(MixerSendablePacket::ActionBytes::VOLUME_MODE)
        .take();
}

} // namespace kestrow::MixPackets
