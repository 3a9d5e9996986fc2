/*
 * Converts the connection state to and from its raw number and its JSON form.
 */
#include "model/HardwareConnection.h"

#include "model/JsonDecoding.h"

namespace kestrow {

std::optional<HardwareConnection> hardwareConnectionFromRaw(std::int64_t raw)
{
    // Matching the full 64-bit value before any narrowing matters: 65537 gives nullopt, though its
    // low 16 bits are 1.
    switch (raw) {
    case rawValue(HardwareConnection::connected):
        return HardwareConnection::connected;
    case rawValue(HardwareConnection::disconnected):
        return HardwareConnection::disconnected;
    default:
        return std::nullopt;
    }
}

QJsonValue toJson(HardwareConnection connection)
{
    return rawValue(connection);
}

std::optional<HardwareConnection> hardwareConnectionFromJson(const QJsonValue& json)
{
    const auto raw = json::integer<std::int16_t>(json);
    return raw ? hardwareConnectionFromRaw(*raw) : std::nullopt;
}

} // namespace kestrow
