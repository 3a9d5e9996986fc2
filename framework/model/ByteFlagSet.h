#pragma once

#include "model/JsonDecoding.h"

#include <QJsonValue>

#include <cstdint>
#include <optional>

namespace kestrow {

// A set of single-bit flags kept in one raw byte, as the mixer reports its
// state pages and lockouts. A set made from a byte keeps every bit, bits
// without a named flag included, so nothing the hardware sent is lost.
//
// Each concrete set derives from ByteFlagSet<Itself> and names its flags:
//   struct MixerStatePage0 : ByteFlagSet<MixerStatePage0> {
//       using ByteFlagSet::ByteFlagSet;
//       static const MixerStatePage0 panMode;
//   };
//   inline constexpr MixerStatePage0 MixerStatePage0::panMode{0x20};
// so sets of different kinds never mix.
template <typename Derived>
class ByteFlagSet {
public:
    std::uint8_t rawValue = 0;

    constexpr ByteFlagSet() = default;
    constexpr explicit ByteFlagSet(std::uint8_t raw) : rawValue(raw) {}

    // Every bit of `flags` is set here.
    constexpr bool contains(Derived flags) const { return (rawValue & flags.rawValue) == flags.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }

    constexpr void insert(Derived flags) { rawValue = static_cast<std::uint8_t>(rawValue | flags.rawValue); }
    constexpr void remove(Derived flags) { rawValue = static_cast<std::uint8_t>(rawValue & ~flags.rawValue); }
    // Inserts `flags` when `on`, removes them otherwise.
    constexpr void setFlags(Derived flags, bool on)
    {
        if (on)
            insert(flags);
        else
            remove(flags);
    }

    constexpr Derived subtracting(Derived other) const
    {
        return Derived(static_cast<std::uint8_t>(rawValue & ~other.rawValue));
    }
    constexpr bool isSubset(Derived other) const { return (rawValue & ~other.rawValue) == 0; }
    constexpr bool isSuperset(Derived other) const { return contains(other); }
    constexpr bool isDisjoint(Derived other) const { return (rawValue & other.rawValue) == 0; }

    friend constexpr Derived operator|(Derived a, Derived b)
    {
        return Derived(static_cast<std::uint8_t>(a.rawValue | b.rawValue));
    }
    friend constexpr Derived operator&(Derived a, Derived b)
    {
        return Derived(static_cast<std::uint8_t>(a.rawValue & b.rawValue));
    }
    friend constexpr Derived operator^(Derived a, Derived b)
    {
        return Derived(static_cast<std::uint8_t>(a.rawValue ^ b.rawValue));
    }
    constexpr Derived& operator|=(Derived other) { return self() = self() | other; }
    constexpr Derived& operator&=(Derived other) { return self() = self() & other; }
    constexpr Derived& operator^=(Derived other) { return self() = self() ^ other; }

    friend constexpr bool operator==(Derived a, Derived b) { return a.rawValue == b.rawValue; }

    // A set coded by itself is a bare integer 0-255.
    QJsonValue toJson() const { return static_cast<int>(rawValue); }
    static std::optional<Derived> fromJson(const QJsonValue& json)
    {
        const auto raw = json::integer<std::uint8_t>(json);
        if (!raw)
            return std::nullopt;
        return Derived(*raw);
    }

private:
    constexpr Derived& self() { return static_cast<Derived&>(*this); }
};

} // namespace kestrow
