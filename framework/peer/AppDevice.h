#pragma once

#include "model/HardwareConnection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestrow {

// One copy of the application as the server keeps it (its own record and one
// per client) and as a client describes itself to the server.
struct AppDevice {
    // The first byte of every peer frame.
    enum class PacketType : std::uint8_t {
        heartbeat = 0,
        systemInfo = 1,
        requestToBecomeServer = 2,
        channelNames = 3,
        channelName = 4,
        submixes = 5,
        submix = 6,
        mixers = 7,
        removeSubmix = 8,
        // A mixer's name alone, kept and sent again like a channel's or a
        // submix's; older copies drop it unread.
        mixerName = 9,
    };
    // None for a byte outside 0-9.
    static std::optional<PacketType> packetType(std::uint8_t raw);

    std::optional<QString> deviceName;
    std::optional<QString> deviceIP;
    std::optional<std::uint16_t> devicePort;
    std::optional<std::uint16_t> controlledMixerID;
    HardwareConnection connection = HardwareConnection::connected;
    double lastResponseTime;   // seconds since 1970, when the record was made

    AppDevice();

    // Only the four keys that have a value; "{}" when none has.
    QJsonObject toJson() const;
    // Absent or null keys give none, other keys are ignored; a key of the
    // wrong type fails the decode.
    static std::optional<AppDevice> fromJson(const QJsonValue& json);
};

} // namespace kestrow
