/*
 * Builds the 48-byte command packets for a mixer: one parameter, a name, a text message or a
 * levels request. Each builder writes its leading bytes, then reaches the full length by padding
 * or by a field of fixed width. isVersionsRequest works the other way, recognising a packet by
 * building the expected one with setParameter and comparing.
 */
#include "network/packets/MixerCommandPackets.h"

#include "model/MixerSendablePacket.h"
#include "network/NetworkLog.h"
#include "network/UDPPacket.h"
#include "network/packets/PacketWriter.h"
#include "network/packets/Utf8Field.h"

namespace kestrow::MixerCommandPackets {

using Parameters = MixerSendablePacket::Parameters;
using ActionBytes = MixerSendablePacket::ActionBytes;

Packet setParameter(std::uint16_t deviceID, std::uint8_t parameter, std::uint8_t value)
{
    return PacketWriter(deviceID, UDPPacket::SET_PARAMETER_PACKET_TYPE)
        .byte(parameter)
        .byte(value)
        .padTo(packetLength)
        .take();
}

bool isVersionsRequest(const Packet& packet)
{
    // Offsets 3 and 4 are where setParameter puts the parameter and the value; a packet without
    // them must be turned away before they are read.
    if (packet.size() < 5 || packet[3] != Parameters::ACTIONBYTE
        || packet[4] != ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST)
        return false;
    const auto deviceID = static_cast<std::uint16_t>(packet[0] << 8 | packet[1]);
    // Comparing with a rebuilt packet also covers the type byte, the length and the zero padding,
    // and follows setParameter if its layout changes.
    return packet == setParameter(deviceID, Parameters::ACTIONBYTE, ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST);
}

Packet name(std::uint16_t deviceID, std::uint8_t slot, const QString& name, std::size_t capacity)
{
    // Six bytes come before the name, so a capacity above 42 would make the packet longer than 48
    // bytes: padTo does not shorten.
    return PacketWriter(deviceID, UDPPacket::SET_PARAMETER_PACKET_TYPE)
        .byte(Parameters::CHANNELNAME)
        .byte(0x00)
        .byte(slot)
        .field(utf8Prefix(name, qsizetype(capacity)), capacity)
        .padTo(packetLength)
        .take();
}

std::optional<Packet> textMessage(std::uint16_t deviceID, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 22 two-byte characters take 44 bytes and are
    // refused.
    if (std::size_t(utf8.size()) > textMessageCapacity) {
        qCWarning(networkLog) << "Text message not sent: it takes" << utf8.size() << "bytes, a mixer shows"
                              << textMessageCapacity;
        return std::nullopt;
    }
    // Five bytes and the 43-byte field make exactly 48, so no padding follows.
    return PacketWriter(deviceID, UDPPacket::SET_PARAMETER_PACKET_TYPE)
        .byte(Parameters::TEXTMESSAGE)
        .byte(0x00)
        .field(utf8, textMessageCapacity)
        .take();
}

std::optional<Packet> levelsRequest(std::uint16_t deviceID, bool newHub, LevelsRequestType type,
                                    LevelsRequestResponseType responseType)
{
    // Resolved before anything is written, so a knob outside the range gives no packet.
    const std::optional<std::uint8_t> selector = type.selector();
    if (!selector) {
        qCWarning(networkLog) << "Levels request not sent: knob" << type.knob() << "is outside 0-15";
        return std::nullopt;
    }
    // The selector is the packet's last byte.
    return PacketWriter(deviceID, UDPPacket::GET_ALL_LEVELS_PACKET_TYPE)
        .byte(newHub ? 1 : 0)
        .byte(static_cast<std::uint8_t>(responseType))
        .padTo(packetLength - 1)
        .byte(*selector)
        .take();
}

} // namespace kestrow::MixerCommandPackets
