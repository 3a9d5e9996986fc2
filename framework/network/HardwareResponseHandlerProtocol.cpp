/*
 * Sorts a received datagram by length and type byte and passes it to the virtual decoder for that
 * type. The tests run in order: whether packets are accepted at all, whether a type byte exists,
 * whether the length fits, and last which type it is. True means the datagram was taken, not that
 * its payload made sense, since the decoders return nothing.
 */
#include "network/HardwareResponseHandlerProtocol.h"

#include "network/UDPPacket.h"

namespace kestrow {

bool HardwareResponseHandlerProtocol::filter(const QByteArray& datagram)
{
    // The span borrows the byte array's memory without a copy, so a decoder must copy whatever it
    // keeps after the call.
    return filter(Datagram(reinterpret_cast<const std::uint8_t*>(datagram.constData()),
                           static_cast<std::size_t>(datagram.size())));
}

bool HardwareResponseHandlerProtocol::filter(Datagram datagram)
{
    if (!isAcceptingPackets())
        return false;
    // With the type in byte 2 at least three bytes are needed; this test must come before the read
    // below.
    if (datagram.size() <= UDPPacket::PACKET_TYPE_INDEX)
        return false;
    const std::uint8_t typeByte = datagram[UDPPacket::PACKET_TYPE_INDEX];

    // Neither length is tied to a type here, so a decoder can be handed either one.
    const bool fixedLength = datagram.size() == UDPPacket::EXPECTED_16CH_RESPONSE_PACKET_LENGTH
                          || datagram.size() == UDPPacket::EXPECTED_128CH_RESPONSE_PACKET_LENGTH;
    if (!fixedLength) {
        // Firmware answers are the one type the mixers send at any length.
        if (typeByte != UDPPacket::MIXER_MISSING_FIRMWARE_PACKET_RESPONSE_PACKET_TYPE)
            return false;
        processFirmwareResponsePacket(datagram);
        return true;
    }

    // A byte that stands for no known type is refused before the switch.
    const auto type = UDPPacket::fromRawValue(typeByte);
    if (!type)
        return false;
    switch (*type) {
    case UDPPacket::INPUT_CHANNEL_NAMES_PACKET_TYPE:
        processInputChannelNamesPacket(datagram);
        return true;
    case UDPPacket::OLD_MIXER_LEVELS_RESPONSE_PACKET_TYPE:
        processOldMixerLevelsResponse(datagram);
        return true;
    case UDPPacket::MIXER_INFO_RESPONSE_PACKET_TYPE:
        processMixerInfoResponse(datagram);
        return true;
    case UDPPacket::NEW_MIXER_LEVELS_RESPONSE_PACKET_TYPE:
        processNewMixerLevelsResponse(datagram);
        return true;
    case UDPPacket::SOLO_MODE_RESPONSE_PACKET_TYPE:
        return true;
    case UDPPacket::CHANNEL_MAP_ASSIGNMENT_RESPONSE_PACKET_TYPE:
        processChannelMapAssignmentResponse(datagram);
        return true;
    // Firmware answers that happen to have one of the two fixed lengths skip the branch above and
    // arrive here, so both calls are needed.
    case UDPPacket::MIXER_MISSING_FIRMWARE_PACKET_RESPONSE_PACKET_TYPE:
        processFirmwareResponsePacket(datagram);
        return true;
    case UDPPacket::SUBMIX_LEVELS_RESPONSE_PACKET_TYPE:
        processSubmixLevelsResponse(datagram);
        return true;
    case UDPPacket::HUB_STATUS_PACKET_TYPE:
        processHubPacket(datagram);
        return true;
    case UDPPacket::MIXER_INFO_32CH_RESPONSE_PACKET_TYPE:
    case UDPPacket::FIRMWARE_UPDATE_RETRY_PACKET_TYPE:
    case UDPPacket::FIRMWARE_UPDATE_PACKET_TYPE:
    case UDPPacket::SET_PARAMETER_PACKET_TYPE:
    case UDPPacket::OLD_SET_ALL_PARAMETERS_PACKET_TYPE:
    case UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE:
    case UDPPacket::NEW_SET_ALL_PARAMETERS_PACKET_TYPE:
    case UDPPacket::SET_ALL_SUBMIX_LEVELS_PACKET_TYPE:
    case UDPPacket::GET_ALL_LEVELS_PACKET_TYPE:
        // Our own outgoing packets come back on the broadcast; they are not answers.
        return false;
    }
    // The switch has no default, which lets a compiler warn when a new type is left out; this
    // return closes the path behind it.
    return false;
}

} // namespace kestrow
