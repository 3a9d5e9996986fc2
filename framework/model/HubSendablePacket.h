#pragma once

#include <cstdint>
#include <optional>

namespace kestrow {

// The codes of the packets sent to a hub.
struct HubSendablePacket {
    // Byte 2 of a packet to a hub.
    enum class Parameters : std::uint8_t {
        HUBSETTINGS = 0x6F,    // the 48-byte settings packet
        CHANNELNAMES = 0x63,   // writes input channel names into the hub
    };

    // Byte 13 of the settings packet.
    enum class IdentifyByteType : std::uint8_t {
        IDENTIFY_OFF = 0x00,
        IDENTIFY_ON = 0x01,
        CHANNEL_NAMES_REQUEST = 0xFF,   // the hub answers with its stored names
    };

    static constexpr std::optional<Parameters> parametersFromRaw(std::uint8_t raw)
    {
        switch (raw) {
        case static_cast<std::uint8_t>(Parameters::HUBSETTINGS):
        case static_cast<std::uint8_t>(Parameters::CHANNELNAMES):
            return static_cast<Parameters>(raw);
        default:
            return std::nullopt;
        }
    }

    static constexpr std::optional<IdentifyByteType> identifyByteTypeFromRaw(std::uint8_t raw)
    {
        switch (raw) {
        case static_cast<std::uint8_t>(IdentifyByteType::IDENTIFY_OFF):
        case static_cast<std::uint8_t>(IdentifyByteType::IDENTIFY_ON):
        case static_cast<std::uint8_t>(IdentifyByteType::CHANNEL_NAMES_REQUEST):
            return static_cast<IdentifyByteType>(raw);
        default:
            return std::nullopt;
        }
    }
};

} // namespace kestrow
