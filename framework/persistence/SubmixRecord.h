#pragma once

#include "model/Submix.h"
#include "persistence/RecordConvertible.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QVariant>

#include <vector>

namespace kestrow {

// A submix in the store, keyed by its session and its hash in decimal: each
// session keeps its own, and one kept on its own belongs to the session ''. Its
// slots are kept as a JSON array: null for an empty slot, the slot's JSON object
// for a filled one.
struct SubmixRecord {
    static constexpr QLatin1StringView entityName{"SubmixMO"};

    QVariant builtDuringSession;
    QVariant mixerBuiltOn;
    QVariant name;
    QByteArray slotsData; // the "slots" attribute ("slots" is a Qt keyword)
    double timeBuilt = 0;

    // Submixes kept on their own.
    static std::vector<SubmixRecord> fetch(StoreContext& context, const FetchRequest& request);
    // The submixes of one session.
    static std::vector<SubmixRecord> fetchForSession(StoreContext& context, const QString& sessionID);
    // The submix of that hash kept on its own, else any session's.
    static std::optional<SubmixRecord> fetchAnyWithHash(StoreContext& context, std::int64_t hash);
    // Deletes the session's submixes with these ids, except those that cannot be read.
    static void deleteReadable(StoreContext& context, const QString& sessionID, const std::vector<QString>& ids);
    // A hash of the values a save stores for the submix, keys aside.
    static std::uint64_t fingerprint(const Submix& submix);
    // None when the slots are not the JSON above. The hash is computed again
    // from the slots; a missing name becomes the default one.
    std::optional<Submix> toEntity() const;
};

template <>
struct RecordConvertible<Submix> {
    using Record = SubmixRecord;

    static std::optional<QString> identifier(const Submix& submix) { return QString::number(submix.hashValue()); }
    // A missing build time is stored as 0; a missing mixer keeps the stored one.
    // The first form keeps the submix on its own, and among the submixes of the
    // session saved last (the one the next start loads); the second among the
    // session's.
    static void toRecord(const Submix& submix, StoreContext& context);
    static void toRecord(const Submix& submix, const QString& sessionID, StoreContext& context);
};

} // namespace kestrow
