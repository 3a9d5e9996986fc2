#pragma once

#include "model/MapsToKnob.h"
#include "model/MixerChannel.h"

#include <QString>

#include <optional>

namespace kestrow {

// One knob of a stored mix, kept under its mix by knob position. Its source is
// stored as kind and slot id, so a submix reads back as that submix.
struct MixerChannelRecord {
    float volume = 0.0f;
    float pan = 0.5f;
    float width = 1.0f;
    // Found again when the channel was read (KnobSourceCatalog).
    std::optional<MapsToKnob> source;

    // The shortest text of the volume level as a 32-bit float: "0.0", "0.75", "1.0".
    static QString identifier(const MixerChannel& channel);

    MixerChannel toEntity() const;
};

} // namespace kestrow
