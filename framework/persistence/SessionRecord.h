#pragma once

#include "model/Session.h"
#include "persistence/InputChannelRecord.h"
#include "persistence/RecordConvertible.h"
#include "persistence/MixerRecord.h"
#include "persistence/SessionSave.h"
#include "persistence/SubmixRecord.h"

#include <QLatin1StringView>

#include <vector>

namespace kestrow {

// A session in the store with its input channels, mixers, submixes and the
// stamps of the edits that set its shared values. Its
// hubs and selected mixer are not kept.
struct SessionRecord {
    static constexpr QLatin1StringView entityName{"SessionMO"};
    // The attribute that orders sessions by when they were last saved.
    static constexpr QLatin1StringView saveOrderAttribute{"saveOrder"};

    QString id;
    std::vector<InputChannelRecord> inputChannels; // ascending channel number
    std::vector<MixerRecord> mixers;
    std::vector<SubmixRecord> submixes;
    EditStamps stamps;

    // Knob sources are found among the session's own channels and submixes.
    // Of each session's mixers, those `mixers` keeps when given.
    static std::vector<SessionRecord> fetch(StoreContext& context, const FetchRequest& request,
                                            const MixerSelection* mixers = nullptr);

    // A session with four new hubs and no selected mixer, holding the first 128
    // stored channels; mixers and submixes that cannot be read are left out.
    std::optional<Session> toEntity() const;

    // The session's channels as stored: ascending channel number, the first 128.
    static std::vector<InputChannel> storedInputChannels(const Session& session);
    // Writes `save` and makes its session the last saved one. Before deleting a
    // row, asks `current` (when given) whether the session holds it again.
    static void write(const SessionSave& save, const CurrentSession& current, StoreContext& context);
};

template <>
struct RecordConvertible<Session> {
    using Record = SessionRecord;

    static std::optional<QString> identifier(const Session& session) { return session.id; }
    // Replaces the stored session with the same id: its channels (ascending
    // channel number, the first 128), and its links to mixers and submixes,
    // which are saved themselves. It becomes the last saved session.
    static void toRecord(const Session& session, StoreContext& context);
};

} // namespace kestrow
