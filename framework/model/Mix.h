#pragma once

#include "model/MixerChannel.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

struct Session;

// Byte positions of the knob, master and aux volumes in Mix::volumes().
inline constexpr int CH1 = 0, CH2 = 1, CH3 = 2, CH4 = 3, CH5 = 4, CH6 = 5, CH7 = 6, CH8 = 7,
                     CH9 = 8, CH10 = 9, CH11 = 10, CH12 = 11, CH13 = 12, CH14 = 13, CH15 = 14,
                     CH16 = 15, MASTER = 16, AUX = 17;

// Stereo-link masks: BITk links knobs 2k and 2k+1 (counted from 0).
inline constexpr std::uint8_t BIT0 = 1u << 0, BIT1 = 1u << 1, BIT2 = 1u << 2, BIT3 = 1u << 3,
                              BIT4 = 1u << 4, BIT5 = 1u << 5, BIT6 = 1u << 6, BIT7 = 1u << 7;

template <typename T>
struct MixChange {
    T from;
    T to;
};

// What changes from one mix to another. Links are not part of it.
struct MixDiff {
    std::optional<MixChange<std::vector<MixerChannel>>> channelChange;
    std::optional<MixChange<MixerChannelVolume>> masterVolumeChange;
    std::optional<MixChange<MixerChannelVolume>> auxVolumeChange;
    std::optional<MixChange<MixerChannelVolume>> intercomVolumeChange;

    bool hasChanges() const
    {
        return channelChange || masterVolumeChange || auxVolumeChange || intercomVolumeChange;
    }

    // Only fields present in both diffs are compared, so a diff with changes
    // equals the empty diff. Observers rely on exactly this rule.
    friend bool operator==(const MixDiff& a, const MixDiff& b);
};

// Everything a mixer plays: sixteen knobs, the master, aux and intercom
// volumes and the stereo-link bits.
struct Mix {
    using Diff = MixDiff;

    std::vector<MixerChannel> channels;   // knob 1 first
    MixerChannelVolume masterVolume{0.0f};
    MixerChannelVolume auxVolume{0.0f};
    MixerChannelVolume intercomVolume{0.75f};
    std::uint8_t links = 0;               // bit k: knobs 2k and 2k+1 linked

    // Knob i plays unnamed mono input channel i; Mix(session) plays the
    // session's input channel i.
    Mix();
    explicit Mix(const Session& session);
    explicit Mix(std::vector<MixerChannel> mixChannels, float master = 0.0f, float aux = 0.0f,
                 float intercom = 0.75f, std::uint8_t linkBits = 0);

    // Sixteen channels on input channels 0-15: unnamed mono ones, or the
    // session's. The second form may be handed channels to reuse: their
    // levels are reset, and a source that already is the session's channel
    // is kept rather than built anew (what a levels answer does many times a second).
    static std::vector<MixerChannel> defaultMixerChannelMapInit();
    static std::vector<MixerChannel> defaultMixerChannelMapInit(const Session& session,
                                                                std::vector<MixerChannel> reusing = {});

    // Whether any knob plays `submix` (by kind and hash).
    bool plays(const Submix& submix) const;

    // Whether knob `channel` (0-15) is half of a linked pair; any other index
    // is logged and answers false.
    bool checkStereoStatus(int channel) const;

    // The volume bytes of a mix packet: one per knob, then master, then aux.
    std::vector<std::uint8_t> volumes() const;
    // The pan-or-width bytes of an old-format mix packet: the odd knob of each
    // linked pair sends its width, every other knob its pan.
    std::vector<std::uint8_t> pansOrWidths() const;

    Diff diffed(const Mix& other) const;

    // No changes between the two: channels and the three volumes; links do not count.
    friend bool operator==(const Mix& a, const Mix& b)
    {
        return a.channels == b.channels && a.masterVolume == b.masterVolume && a.auxVolume == b.auxVolume
            && a.intercomVolume == b.intercomVolume;
    }

    // The traditional mix hash: it mixes in the links, which equality ignores,
    // and equal channels cancel out, so it must never key a container.
    std::int64_t hashValue() const;
    // A deterministic hash over exactly what equality compares, for use as a
    // stable identifier.
    std::uint64_t stableHash() const;

    // {"channels": [...], "masterVolume": {"level": x}, "auxVolume": ...,
    //  "intercomVolume": ..., "links": n}; a decoded mix has sixteen channels.
    QJsonObject toJson() const;
    static std::optional<Mix> fromJson(const QJsonValue& json, const Session& session);
};

} // namespace kestrow
