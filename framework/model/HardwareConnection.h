#pragma once

#include <QJsonValue>

#include <cstdint>
#include <optional>

namespace kestrow {

// Whether a device answers. The raw values travel in JSON and the store;
// note that the first case, connected, is 1.
enum class HardwareConnection : std::int16_t {
    connected = 1,
    disconnected = 0,
};

constexpr std::int16_t rawValue(HardwareConnection connection) { return static_cast<std::int16_t>(connection); }
constexpr bool boolValue(HardwareConnection connection) { return connection == HardwareConnection::connected; }
std::optional<HardwareConnection> hardwareConnectionFromRaw(std::int64_t raw);

// JSON: the bare raw value; decoding needs 0 or 1.
QJsonValue toJson(HardwareConnection connection);
std::optional<HardwareConnection> hardwareConnectionFromJson(const QJsonValue& json);

} // namespace kestrow
