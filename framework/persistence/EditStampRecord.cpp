/*
 * Keeps a session's edit stamps as one JSON object in a single EditStampMO row, keyed by the thing
 * edited. Writing replaces the whole object, and reading checks each entry on its own. A new stamp
 * field has to be added to the writing, the reading and the fingerprint alike.
 */
#include "persistence/EditStampRecord.h"

#include "model/JsonDecoding.h"
#include "persistence/PersistenceLog.h"
#include "persistence/RowValues.h"
#include "persistence/StoreContext.h"
#include "persistence/StoredValue.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kestrow {

namespace {

const QString madeAtKey = QStringLiteral("madeAt");
const QString madeOverKey = QStringLiteral("madeOver");
const QString ownClockKey = QStringLiteral("ownClock");

// A stamp that is there must be a whole number of ms; an absent one is none.
std::optional<std::optional<qint64>> stampOf(const QJsonObject& entry, const QString& key)
{
    // The outer optional tells whether the entry is readable, the inner one whether the stamp is
    // there: a missing key gives a filled outer with an empty inner, a value that is no whole
    // number an empty outer.
    if (!entry.contains(key))
        return std::optional<qint64>();
    if (const std::optional<qint64> stamp = json::integer<qint64>(entry, key))
        return std::optional<qint64>(*stamp);
    return std::nullopt;
}

QString jsonOf(const EditStamps& stamps)
{
    QJsonObject all;
    for (const auto& [thing, stamp] : stamps) {
        QJsonObject entry;
        // JSON numbers are doubles, exact for whole numbers up to 2^53 (about 9.0e15); a
        // present-day time in ms is about 1.7e12.
        if (stamp.madeAt)
            entry.insert(madeAtKey, static_cast<double>(*stamp.madeAt));
        if (stamp.madeOver)
            entry.insert(madeOverKey, static_cast<double>(*stamp.madeOver));
        if (stamp.ownClock)
            entry.insert(ownClockKey, static_cast<double>(*stamp.ownClock));
        all.insert(thing, entry);
    }
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

} // namespace

EditStamps EditStampRecord::fetchForSession(StoreContext& context, const QString& sessionID)
{
    EditStamps stamps;
    QSqlQuery* query = context.execute(
        QStringLiteral("SELECT %1 FROM EditStampMO WHERE session = ?").arg(stored::textColumn("stamps")), {sessionID});
    // A failed query and a session without a row both give empty stamps.
    if (!query || !query->next())
        return stamps;
    const std::optional<QString> text = stored::text(query->value(0));
    // A NULL column becomes empty text, which does not parse as an object and so ends in the
    // warning below.
    const QJsonDocument document = QJsonDocument::fromJson(text.value_or(QString()).toUtf8());
    if (!document.isObject()) {
        qCWarning(persistenceLog) << "Left out the stored stamps of a session's edits, which cannot be read";
        return stamps;
    }
    const QJsonObject all = document.object();
    for (auto entry = all.begin(); entry != all.end(); ++entry) {
        const auto madeAt = stampOf(entry.value().toObject(), madeAtKey);
        const auto madeOver = stampOf(entry.value().toObject(), madeOverKey);
        const auto ownClock = stampOf(entry.value().toObject(), ownClockKey);
        // toObject() makes an empty object of anything else, so an entry such as "a": 5 would pass
        // as three absent stamps without the isObject() test. A bad entry is skipped alone; the
        // others are kept.
        if (entry.key().isEmpty() || !entry.value().isObject() || !madeAt || !madeOver || !ownClock) {
            qCWarning(persistenceLog) << "Left out a stored stamp of an edit that cannot be read";
            continue;
        }
        stamps[entry.key()] = EditStamp{*madeAt, *madeOver, *ownClock};
    }
    return stamps;
}

void EditStampRecord::writeForSession(const EditStamps& stamps, const QString& sessionID, StoreContext& context)
{
    // No stamps means no row, which fetchForSession reads back as empty.
    if (stamps.empty()) {
        context.write(QStringLiteral("DELETE FROM EditStampMO WHERE session = ?"), {sessionID});
        return;
    }
    context.write(QStringLiteral("INSERT INTO EditStampMO (session, stamps) VALUES (?, ?) "
                                 "ON CONFLICT (session) DO UPDATE SET stamps = excluded.stamps"),
                  {stored::textValue(sessionID), stored::textValue(jsonOf(stamps))});
}

std::uint64_t EditStampRecord::fingerprint(const EditStamps& stamps)
{
    RowFingerprint fingerprint;
    fingerprint.integer(static_cast<std::int64_t>(stamps.size()));
    for (const auto& [thing, stamp] : stamps) {
        fingerprint.text(thing);
        // Absent stamps are fed in too, so each value keeps its place: madeAt 5 alone gives 5,
        // none, none, and madeOver 5 alone gives none, 5, none.
        fingerprint.nullableInteger(stamp.madeAt);
        fingerprint.nullableInteger(stamp.madeOver);
        fingerprint.nullableInteger(stamp.ownClock);
    }
    return fingerprint.value();
}

} // namespace kestrow
