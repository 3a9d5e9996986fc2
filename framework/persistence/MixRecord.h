#pragma once

#include "model/Mix.h"
#include "persistence/MixerChannelRecord.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrow {

class KnobSourceCatalog;
class StoreContext;

// A mixer's mix in the store, kept under its mixer: one mix per mixer, so two
// mixers with equal mixes never share one. Its channels are kept by position.
// Like its mixer it belongs to a session (the session '' for a mixer kept on its own).
struct MixRecord {
    float masterVolume = 0.0f;
    float auxVolume = 0.0f;
    float intercomVolume = 0.75f;
    std::int64_t links = 0;
    std::vector<MixerChannelRecord> channels; // knob order

    // The decimal text of the mix's hash; stored, but not a key.
    static QString identifier(const Mix& mix);
    // Makes the stored mix of mixer `mixerID` of session `sessionID` exactly `mix`,
    // channels included.
    static void write(const Mix& mix, const QString& sessionID, const QString& mixerID, StoreContext& context);
    // A hash of the values write() stores, keys aside: it changes when they do.
    static std::uint64_t fingerprint(const Mix& mix);
    // The stored mix of that mixer, none when it has none.
    static std::optional<MixRecord> fetchForMixer(StoreContext& context, const QString& sessionID, const QString& mixerID,
                                              KnobSourceCatalog& sources);

    // Stored channels fill knobs from the first; knobs past them keep a new
    // mix's channels. None for links outside 0-255 or more than sixteen channels.
    std::optional<Mix> toEntity() const;
};

} // namespace kestrow
