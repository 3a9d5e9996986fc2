/*
 * Maps submixes to rows of SubmixMO and back. Reads share one column list and keep most values raw
 * until toEntity decodes them, so a row with broken slots can still be fetched and is told apart
 * only there. Writes pass through rowValues, which feeds either the upsert or a fingerprint, so
 * both take the same values in the same order.
 */
#include "persistence/SubmixRecord.h"

#include "persistence/RowStatement.h"
#include "persistence/RowValues.h"
#include "persistence/StoredValue.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kestrow {

namespace {

// readRows takes these columns by position, 0 to 4, so a change of order here needs the same
// change there.
const QString columns = QStringLiteral("%1, %2, %3, slots, timeBuilt")
                            .arg(stored::textColumn("builtDuringSession"), stored::textColumn("mixerBuiltOn"),
                                 stored::textColumn("name"));

// A null query gives an empty list, just as a query without rows does. A build time that
// stored::real cannot read becomes 0.
std::vector<SubmixRecord> readRows(QSqlQuery* query)
{
    std::vector<SubmixRecord> objects;
    while (query && query->next()) {
        objects.push_back({query->value(0), query->value(1), query->value(2), query->value(3).toByteArray(),
                           stored::real(query->value(4)).value_or(0)});
    }
    return objects;
}

// One bad element rejects the whole list, since leaving it out would move the later slots down by
// one. An array of null and one valid object gives two entries: an empty slot, then a filled one.
std::optional<std::vector<std::optional<Submix::Slot>>> decodeSlots(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<std::optional<Submix::Slot>> slotList;
    for (const QJsonValue& element : document.array()) {
        if (element.isNull()) {
            slotList.emplace_back();
            continue;
        }
        std::optional<Submix::Slot> slot = Submix::Slot::fromJson(element);
        if (!slot)
            return std::nullopt;
        slotList.push_back(std::move(slot));
    }
    return slotList;
}

// The session the next start loads: the one saved last.
std::optional<QString> sessionSavedLast(StoreContext& context)
{
    // The highest saveOrder wins. The result is also absent when no session is stored or the id is
    // not a text.
    QSqlQuery* query = context.execute(
        QStringLiteral("SELECT %1 FROM SessionMO ORDER BY saveOrder DESC LIMIT 1").arg(stored::textColumn("id")));
    if (!query || !query->next())
        return std::nullopt;
    return stored::text(query->value(0));
}

// The row after its session and id.
template <typename Row>
void rowValues(const Submix& submix, Row& row)
{
    // These calls follow the INSERT's columns after session and id: name, slots,
    // builtDuringSession, timeBuilt, mixerBuiltOn. Keep the two in step, or values land in the
    // wrong columns.
    row.text(submix.name);
    row.submixSlots(submix);
    row.nullableText(submix.builtDuringSesssion);
    row.real(submix.timeBuilt.value_or(0));
    row.nullableText(submix.mixerBuiltOn ? std::optional(QString::number(*submix.mixerBuiltOn)) : std::nullopt);
}

} // namespace

std::vector<SubmixRecord> SubmixRecord::fetch(StoreContext& context, const FetchRequest& request)
{
    return readRows(request.select(context, entityName, columns, QLatin1StringView("session = ''")));
}

std::vector<SubmixRecord> SubmixRecord::fetchForSession(StoreContext& context, const QString& sessionID)
{
    return readRows(
        context.execute(QStringLiteral("SELECT %1 FROM SubmixMO WHERE session = ?").arg(columns), {sessionID}));
}

std::optional<SubmixRecord> SubmixRecord::fetchAnyWithHash(StoreContext& context, std::int64_t hash)
{
    // The test session <> '' is 0 for the row kept on its own and 1 for a session's, so ascending
    // order puts the former first. Among the sessions '', 'a' and 'b' it picks ''; with only 'a'
    // and 'b' it picks 'a'.
    std::vector<SubmixRecord> found = readRows(context.execute(
        QStringLiteral("SELECT %1 FROM SubmixMO WHERE id = ? ORDER BY session <> '', session LIMIT 1").arg(columns),
        {QString::number(hash)}));
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

void SubmixRecord::deleteReadable(StoreContext& context, const QString& sessionID, const std::vector<QString>& ids)
{
    for (const QString& id : ids) {
        const std::vector<SubmixRecord> found = readRows(context.execute(
            QStringLiteral("SELECT %1 FROM SubmixMO WHERE session = ? AND id = ?").arg(columns), {sessionID, id}));
        // The upsert's conflict target needs session and id to be unique together, so at most one
        // row is found. An id without a row is skipped.
        if (found.size() == 1 && found.front().toEntity())
            context.execute(QStringLiteral("DELETE FROM SubmixMO WHERE session = ? AND id = ?"), {sessionID, id});
    }
}

std::optional<Submix> SubmixRecord::toEntity() const
{
    std::optional<std::vector<std::optional<Submix::Slot>>> slotList = decodeSlots(slotsData);
    if (!slotList)
        return std::nullopt;
    // Only unreadable slots make the conversion fail; a bad session or mixer value below just
    // reads as absent.
    Submix submix(std::move(*slotList), stored::text(name));
    submix.builtDuringSesssion = stored::text(builtDuringSession);
    // A submix saved without a build time comes back with 0, not with an absent one.
    submix.timeBuilt = timeBuilt;
    submix.mixerBuiltOn = stored::deviceID(mixerBuiltOn);
    return submix;
}

void RecordConvertible<Submix>::toRecord(const Submix& submix, StoreContext& context)
{
    // The empty session id marks the row kept on its own, the one that fetch selects.
    toRecord(submix, QStringLiteral(""), context);
    // A load reads only the session's own rows: without this one the submix
    // would come back only after the session's next save.
    if (const std::optional<QString> sessionID = sessionSavedLast(context))
        toRecord(submix, *sessionID, context);
}

void RecordConvertible<Submix>::toRecord(const Submix& submix, const QString& sessionID,
                                                       StoreContext& context)
{
    // Saving an existing key updates its row in place. The coalesce acts only on a NULL mixer: a
    // stored '257' stays when the new value is NULL and becomes '300' when that is the new value.
    RowStatement row(
        context,
        QStringLiteral("INSERT INTO SubmixMO (session, id, name, slots, builtDuringSession, timeBuilt, mixerBuiltOn) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (session, id) DO UPDATE SET name = excluded.name, slots = excluded.slots, "
                       "builtDuringSession = excluded.builtDuringSession, timeBuilt = excluded.timeBuilt, "
                       "mixerBuiltOn = coalesce(excluded.mixerBuiltOn, mixerBuiltOn)"));
    row.key(sessionID);
    // identifier() gives a value for every submix, so it can be dereferenced unchecked. With the
    // two keys bound here, rowValues supplies the other five of the seven values.
    row.key(*identifier(submix));
    rowValues(submix, row);
    row.write();
}

std::uint64_t SubmixRecord::fingerprint(const Submix& submix)
{
    // Without the keys, a submix has the same fingerprint in every session. An absent mixer counts
    // as absent here, even where the upsert keeps an older one in the row.
    RowFingerprint fingerprint;
    rowValues(submix, fingerprint);
    return fingerprint.value();
}

} // namespace kestrow
