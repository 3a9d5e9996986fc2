#pragma once

#include "model/MapsToKnob.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace kestrow {

struct Session;

// A level 0-1 of one knob control. Nothing clamps it when stored; the clamp
// happens when it becomes a wire byte. Volume, pan and width are distinct types
// that differ only in their default, which `Kind` supplies.
template <typename Kind>
struct ChannelLevel {
    float level = Kind::defaultLevel;

    friend bool operator==(ChannelLevel a, ChannelLevel b) { return a.level == b.level; }

    // {"level": x}
    QJsonObject toJson() const;
    static std::optional<ChannelLevel> fromJson(const QJsonValue& json);
};

struct VolumeLevelKind { static constexpr float defaultLevel = 0.0f; };
struct PanLevelKind { static constexpr float defaultLevel = 0.5f; };     // the centre
struct WidthLevelKind { static constexpr float defaultLevel = 1.0f; };   // full width

using MixerChannelVolume = ChannelLevel<VolumeLevelKind>;
using MixerChannelPan = ChannelLevel<PanLevelKind>;
using MixerChannelWidth = ChannelLevel<WidthLevelKind>;

extern template struct ChannelLevel<VolumeLevelKind>;
extern template struct ChannelLevel<PanLevelKind>;
extern template struct ChannelLevel<WidthLevelKind>;

// One channel knob of a mix: its source and its three levels.
struct MixerChannel {
    using Volume = MixerChannelVolume;
    using Pan = MixerChannelPan;
    using Width = MixerChannelWidth;

    std::optional<MapsToKnob> source;
    Volume volume;
    Pan pan;
    Width width;

    MixerChannel() = default;
    explicit MixerChannel(std::optional<MapsToKnob> knobSource) : source(std::move(knobSource)) {}

    // Whether the knob plays `submix`: by kind and hash, so an input channel
    // whose number equals the hash is not the submix.
    bool plays(const Submix& submix) const;

    // Levels, and the source by kind and identifier (two absent sources match).
    friend bool operator==(const MixerChannel&, const MixerChannel&) = default;

    // The source travels as "sourceType" and "sourceID" only, and is looked up
    // again in the receiving session; one that is not found leaves the knob
    // unmapped.
    QJsonObject toJson() const;
    static std::optional<MixerChannel> fromJson(const QJsonValue& json, const Session& session);
};

} // namespace kestrow
