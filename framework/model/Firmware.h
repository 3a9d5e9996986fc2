#pragma once

#include <QJsonValue>

#include <compare>
#include <cstdint>
#include <optional>

namespace kestrow {

// A firmware version: a major and a minor byte, ordered major first.
struct Firmware {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;

    constexpr Firmware() = default;
    constexpr Firmware(std::uint8_t majorVersion, std::uint8_t minorVersion)
        : major(majorVersion), minor(minorVersion) {}

    friend constexpr auto operator<=>(const Firmware&, const Firmware&) = default;

    // {"major": n, "minor": n}, each an integer 0-255.
    QJsonValue toJson() const;
    static std::optional<Firmware> fromJson(const QJsonValue& json);
};

} // namespace kestrow
