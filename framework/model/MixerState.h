#pragma once

#include "model/ByteFlagSet.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>

namespace kestrow {

// A mixer's four status pages. Bits 7-6 of a status byte name its page, the
// low bits are flags. A page keeps the whole byte it was made from, marker bits
// included; a flag test looks at the flag's own bit alone.

struct MixerStatePage0 : ByteFlagSet<MixerStatePage0> {
    using ByteFlagSet::ByteFlagSet;
    static const MixerStatePage0 panMode;
    static const MixerStatePage0 linkMode;
    static const MixerStatePage0 soloMode;
    static const MixerStatePage0 signalMode;
    static const MixerStatePage0 intercomIncoming;
    static const MixerStatePage0 intercomOutgoing;
};
inline constexpr MixerStatePage0 MixerStatePage0::panMode{1 << 5};
inline constexpr MixerStatePage0 MixerStatePage0::linkMode{1 << 4};
inline constexpr MixerStatePage0 MixerStatePage0::soloMode{1 << 3};
inline constexpr MixerStatePage0 MixerStatePage0::signalMode{1 << 2};
inline constexpr MixerStatePage0 MixerStatePage0::intercomIncoming{1 << 1};
inline constexpr MixerStatePage0 MixerStatePage0::intercomOutgoing{1 << 0};

struct MixerStatePage1 : ByteFlagSet<MixerStatePage1> {
    using ByteFlagSet::ByteFlagSet;
    static constexpr std::uint8_t PAGE1 = 1 << 6;
    static const MixerStatePage1 auxMode;
    static const MixerStatePage1 logoHappy;
    static const MixerStatePage1 preset1;
    static const MixerStatePage1 preset2;
    static const MixerStatePage1 preset3;
    static const MixerStatePage1 preset4;
};
inline constexpr MixerStatePage1 MixerStatePage1::auxMode{1 << 5};
inline constexpr MixerStatePage1 MixerStatePage1::logoHappy{1 << 4};
inline constexpr MixerStatePage1 MixerStatePage1::preset1{1 << 3};
inline constexpr MixerStatePage1 MixerStatePage1::preset2{1 << 2};
inline constexpr MixerStatePage1 MixerStatePage1::preset3{1 << 1};
inline constexpr MixerStatePage1 MixerStatePage1::preset4{1 << 0};

struct MixerStatePage2 : ByteFlagSet<MixerStatePage2> {
    using ByteFlagSet::ByteFlagSet;
    static constexpr std::uint8_t PAGE2 = 1 << 7;
    static const MixerStatePage2 intercomFunctionEnabled;
    static const MixerStatePage2 footswitchFunctionEnabled;
    static const MixerStatePage2 dirtyPreset;
    static const MixerStatePage2 cardMixer;
    static const MixerStatePage2 widthMode;
    static const MixerStatePage2 submixEditMode;
};
inline constexpr MixerStatePage2 MixerStatePage2::intercomFunctionEnabled{1 << 5};
inline constexpr MixerStatePage2 MixerStatePage2::footswitchFunctionEnabled{1 << 4};
inline constexpr MixerStatePage2 MixerStatePage2::dirtyPreset{1 << 3};
inline constexpr MixerStatePage2 MixerStatePage2::cardMixer{1 << 2};
inline constexpr MixerStatePage2 MixerStatePage2::widthMode{1 << 1};
inline constexpr MixerStatePage2 MixerStatePage2::submixEditMode{1 << 0};

// Bits 1 and 0 of page 3 carry no flag.
struct MixerStatePage3 : ByteFlagSet<MixerStatePage3> {
    using ByteFlagSet::ByteFlagSet;
    static constexpr std::uint8_t PAGE3 = MixerStatePage1::PAGE1 | MixerStatePage2::PAGE2;
    static const MixerStatePage3 channelMode128;
    static const MixerStatePage3 masterVolumeGroupSync;
    static const MixerStatePage3 auxVolumeGroupSync;
    static const MixerStatePage3 submixEditModeFromApp;
};
inline constexpr MixerStatePage3 MixerStatePage3::channelMode128{1 << 5};
inline constexpr MixerStatePage3 MixerStatePage3::masterVolumeGroupSync{1 << 4};
inline constexpr MixerStatePage3 MixerStatePage3::auxVolumeGroupSync{1 << 3};
inline constexpr MixerStatePage3 MixerStatePage3::submixEditModeFromApp{1 << 2};

// The last status byte the mixer reported for each page. A mixer heard from
// for the first time has four 0x00 pages, markers included.
struct MixerState {
    using Page0 = MixerStatePage0;
    using Page1 = MixerStatePage1;
    using Page2 = MixerStatePage2;
    using Page3 = MixerStatePage3;

    // Which levels response a status byte came in: the old format has no
    // page 3, so a byte with both marker bits lands on page 2 there.
    enum class ResponseFormat { oldMix, newMix };

    Page0 page0;
    Page1 page1;
    Page2 page2;
    Page3 page3;

    constexpr MixerState(Page0 first = Page0(), Page1 second = Page1(), Page2 third = Page2(), Page3 fourth = Page3())
        : page0(first), page1(second), page2(third), page3(fourth) {}

    // Replaces the page the byte's marker bits name with the whole byte.
    void storeStatusByte(std::uint8_t statusByte, ResponseFormat format);

    friend bool operator==(const MixerState&, const MixerState&) = default;

    // {"page0": n, "page1": n, "page2": n, "page3": n}, each 0-255, kept unchanged.
    QJsonObject toJson() const;
    static std::optional<MixerState> fromJson(const QJsonValue& json);
};

} // namespace kestrow
