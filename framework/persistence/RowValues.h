#pragma once

#include "model/Firmware.h"
#include "model/Submix.h"

#include <QString>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// The values of one stored row, column by column. Each writer lists a row's
// values once, in a template over its sink: RowStatement binds them,
// RowFingerprint hashes them, so what a save counts as changed is exactly what
// it writes. Keys (session, id, position) are bound apart, not listed.
namespace kestrow {

// A 64-bit hash of a sequence of row values. Every step is a bijection of the
// running hash, so two sequences that differ in one value always differ.
class RowFingerprint {
public:
    void text(const QString& value) { addText(value); }
    void nullableText(const std::optional<QString>& value)
    {
        add(value ? 1 : 0);
        if (value)
            addText(*value);
    }
    void integer(std::int64_t value) { add(static_cast<std::uint64_t>(value)); }
    void nullableInteger(const std::optional<std::int64_t>& value)
    {
        add(value ? 1 : 0);
        if (value)
            integer(*value);
    }
    void real(double value, double fallback = 0)
    {
        add(std::bit_cast<std::uint64_t>(std::isfinite(value) ? value : fallback));
    }
    void firmware(const std::optional<Firmware>& value)
    {
        add(value ? 0x10000u | (unsigned(value->major) << 8) | value->minor : 0);
    }
    void submixSlots(const Submix& submix);
    template <typename Make>
    void derivedText(Make)
    {
    }

    std::uint64_t value() const { return hash_; }

private:
    void add(std::uint64_t word) { hash_ = (std::rotl(hash_, 5) ^ word) * 0x9E3779B97F4A7C15ull; }
    void addText(const QString& value);

    std::uint64_t hash_ = 0x243F6A8885A308D3ull;
};

} // namespace kestrow
