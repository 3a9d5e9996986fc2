#pragma once

#include "model/ByteFlagSet.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>

namespace kestrow {

// A mixer's front-panel lockouts and preset write protection. On the wire a
// clear bit means locked; the sets hold the complement, so a set flag means
// locked. Bits without a flag are kept as they come.

// Bits 7 and 6 carry no flag.
struct MixerLockoutSet1 : ByteFlagSet<MixerLockoutSet1> {
    using ByteFlagSet::ByteFlagSet;
    static const MixerLockoutSet1 panButton;
    static const MixerLockoutSet1 auxButton;
    static const MixerLockoutSet1 presetButton;
    static const MixerLockoutSet1 intercomButton;
    static const MixerLockoutSet1 channelKnobs;
    static const MixerLockoutSet1 masterKnob;
};
inline constexpr MixerLockoutSet1 MixerLockoutSet1::panButton{1 << 0};
inline constexpr MixerLockoutSet1 MixerLockoutSet1::auxButton{1 << 1};
inline constexpr MixerLockoutSet1 MixerLockoutSet1::presetButton{1 << 2};
inline constexpr MixerLockoutSet1 MixerLockoutSet1::intercomButton{1 << 3};
inline constexpr MixerLockoutSet1 MixerLockoutSet1::channelKnobs{1 << 4};
inline constexpr MixerLockoutSet1 MixerLockoutSet1::masterKnob{1 << 5};

// Bits 7 to 5 carry no flag.
struct MixerLockoutSet2 : ByteFlagSet<MixerLockoutSet2> {
    using ByteFlagSet::ByteFlagSet;
    static const MixerLockoutSet2 preset1;
    static const MixerLockoutSet2 preset2;
    static const MixerLockoutSet2 preset3;
    static const MixerLockoutSet2 preset4;
    static const MixerLockoutSet2 advancedFunctions;
};
inline constexpr MixerLockoutSet2 MixerLockoutSet2::preset1{1 << 0};
inline constexpr MixerLockoutSet2 MixerLockoutSet2::preset2{1 << 1};
inline constexpr MixerLockoutSet2 MixerLockoutSet2::preset3{1 << 2};
inline constexpr MixerLockoutSet2 MixerLockoutSet2::preset4{1 << 3};
inline constexpr MixerLockoutSet2 MixerLockoutSet2::advancedFunctions{1 << 4};

struct MixerLockout {
    using Set1 = MixerLockoutSet1;
    using Set2 = MixerLockoutSet2;

    Set1 set1;
    Set2 set2;

    constexpr MixerLockout(Set1 first = Set1(), Set2 second = Set2()) : set1(first), set2(second) {}

    // From the two lockout bytes of an info response, all eight bits of each inverted.
    static constexpr MixerLockout fromWireBytes(std::uint8_t lockoutsByte1, std::uint8_t lockoutsByte2)
    {
        return MixerLockout{Set1(static_cast<std::uint8_t>(~lockoutsByte1)),
                            Set2(static_cast<std::uint8_t>(~lockoutsByte2))};
    }

    friend bool operator==(const MixerLockout&, const MixerLockout&) = default;

    // {"set1": n, "set2": n}: the record's values (not the wire bytes), each 0-255.
    QJsonObject toJson() const;
    static std::optional<MixerLockout> fromJson(const QJsonValue& json);
};

} // namespace kestrow
