#pragma once

#include "model/Mixer.h"
#include "persistence/RecordConvertible.h"
#include "persistence/MixRecord.h"

#include <QLatin1StringView>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace kestrow {

class KnobSourceCatalog;

// Which of a session's stored mixers a read keeps: those it names, every one
// a user touched, and of the rest the `othersAtMost` that answered last. The
// others, and rows whose id is no mixer's, are passed over as they are read,
// their mixes unread, so planted rows cannot grow what the read holds.
struct MixerSelection {
    std::unordered_set<std::uint16_t> named;
    std::size_t othersAtMost = 0;
};

// A mixer in the store, keyed by its session and its device id in decimal, with
// its mix: each session keeps its own, and one kept on its own belongs to the
// session ''. The status pages, booted partition and controls are not kept.
struct MixerRecord {
    static constexpr QLatin1StringView entityName{"MixerMO"};

    QVariant id;
    QVariant name;
    std::int64_t connection = 0;
    std::int64_t group = 0;
    std::int64_t mixerType = 0;
    double lastResponseTime = 0;
    std::int64_t brightnessLevel = 0;
    std::int64_t lockouts = 0;
    QVariant firmware;
    QVariant bootloaderFirmware;
    std::int64_t touched = 0;
    std::optional<MixRecord> mix;

    // Mixers kept on their own. Input-channel knob sources are bare channels;
    // submixes are the stored ones.
    static std::vector<MixerRecord> fetch(StoreContext& context, const FetchRequest& request);
    // The mixers of one session, knob sources found through `sources`: all
    // of them, or those `selection` keeps, in the order read.
    static std::vector<MixerRecord> fetchForSession(StoreContext& context, const QString& sessionID,
                                                    KnobSourceCatalog& sources,
                                                    const MixerSelection* selection = nullptr);

    // Deletes the session's mixers with these ids, except those that cannot be
    // read: a save never erases what this program failed to load.
    static void deleteReadable(StoreContext& context, const QString& sessionID, const std::vector<QString>& ids);

    // Writes the mixer's own row among the session's, not its mix.
    static void writeRow(const Mixer& mixer, const QString& sessionID, StoreContext& context);
    // A hash of the values writeRow() stores: it changes when they do.
    static std::uint64_t rowFingerprint(const Mixer& mixer);

    // None for a record that breaks the reading rules (an id that is not a
    // device id, no name, an unknown connection or model, brightness or links
    // out of range, firmware shorter than two bytes, more than sixteen
    // channels). The status pages and controls are those of a new mixer.
    std::optional<Mixer> toEntity() const;
};

template <>
struct RecordConvertible<Mixer> {
    using Record = MixerRecord;

    static std::optional<QString> identifier(const Mixer& mixer) { return QString::number(mixer.id); }
    // Replaces the stored mixer with the same id, its mix and channels
    // included; an absent firmware version keeps the stored one. The first form
    // keeps the mixer on its own, the second among the session's.
    static void toRecord(const Mixer& mixer, StoreContext& context);
    static void toRecord(const Mixer& mixer, const QString& sessionID, StoreContext& context);
};

} // namespace kestrow
