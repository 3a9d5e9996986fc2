/*
 * Lists the packet types of the hardware datagrams and turns a raw type byte into one of them. The
 * struct serves as a named scope: it cannot be constructed and holds no state, just constants and
 * a static function usable at compile time. The byte found at PACKET_TYPE_INDEX is what
 * fromRawValue() takes, and the caller must check that the datagram reaches that far.
 */
#pragma once

#include <cstdint>
#include <optional>

namespace kestrow {

// The packet-type byte that every hardware datagram carries at byte 2, and the
// datagram header's constants. Bytes 0-1 are the device id, high byte first.
struct UDPPacket {
    UDPPacket() = delete;

    // The uint8_t base keeps a value to the one byte it has in the datagram. A new type needs a
    // case in fromRawValue() too, or its byte is answered with none.
    enum Type : std::uint8_t {
        MIXER_INFO_32CH_RESPONSE_PACKET_TYPE = 0x42,
        INPUT_CHANNEL_NAMES_PACKET_TYPE = 0x63,
        FIRMWARE_UPDATE_RETRY_PACKET_TYPE = 0x65,
        FIRMWARE_UPDATE_PACKET_TYPE = 0x67,
        SET_PARAMETER_PACKET_TYPE = 0x68,
        OLD_SET_ALL_PARAMETERS_PACKET_TYPE = 0x69,
        CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE = 0x6A,
        NEW_SET_ALL_PARAMETERS_PACKET_TYPE = 0x6B,
        SET_ALL_SUBMIX_LEVELS_PACKET_TYPE = 0x6D,
        GET_ALL_LEVELS_PACKET_TYPE = 0x70,
        OLD_MIXER_LEVELS_RESPONSE_PACKET_TYPE = 0x71,
        MIXER_INFO_RESPONSE_PACKET_TYPE = 0x72,
        NEW_MIXER_LEVELS_RESPONSE_PACKET_TYPE = 0x73,
        SOLO_MODE_RESPONSE_PACKET_TYPE = 0x74,
        CHANNEL_MAP_ASSIGNMENT_RESPONSE_PACKET_TYPE = 0x75,
        MIXER_MISSING_FIRMWARE_PACKET_RESPONSE_PACKET_TYPE = 0x76,
        SUBMIX_LEVELS_RESPONSE_PACKET_TYPE = 0x77,
        HUB_STATUS_PACKET_TYPE = 0xFF,
    };

    static constexpr int PACKET_TYPE_INDEX = 2;
    static constexpr int EXPECTED_16CH_RESPONSE_PACKET_LENGTH = 48;
    static constexpr int EXPECTED_128CH_RESPONSE_PACKET_LENGTH = 65;

    // The type a byte names, or none: there is no default type.
    static constexpr std::optional<Type> fromRawValue(std::uint8_t byte)
    {
        switch (byte) {
        case MIXER_INFO_32CH_RESPONSE_PACKET_TYPE:
        case INPUT_CHANNEL_NAMES_PACKET_TYPE:
        case FIRMWARE_UPDATE_RETRY_PACKET_TYPE:
        case FIRMWARE_UPDATE_PACKET_TYPE:
        case SET_PARAMETER_PACKET_TYPE:
        case OLD_SET_ALL_PARAMETERS_PACKET_TYPE:
        case CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE:
        case NEW_SET_ALL_PARAMETERS_PACKET_TYPE:
        case SET_ALL_SUBMIX_LEVELS_PACKET_TYPE:
        case GET_ALL_LEVELS_PACKET_TYPE:
        case OLD_MIXER_LEVELS_RESPONSE_PACKET_TYPE:
        case MIXER_INFO_RESPONSE_PACKET_TYPE:
        case NEW_MIXER_LEVELS_RESPONSE_PACKET_TYPE:
        case SOLO_MODE_RESPONSE_PACKET_TYPE:
        case CHANNEL_MAP_ASSIGNMENT_RESPONSE_PACKET_TYPE:
        case MIXER_MISSING_FIRMWARE_PACKET_RESPONSE_PACKET_TYPE:
        case SUBMIX_LEVELS_RESPONSE_PACKET_TYPE:
        case HUB_STATUS_PACKET_TYPE:
            // The cast alone would accept a byte no enumerator names, such as 0x64, so it is
            // reached just through the cases above.
            return static_cast<Type>(byte);
        default:
            return std::nullopt;
        }
    }
};

} // namespace kestrow
