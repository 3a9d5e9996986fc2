#include "persistence/EditStampRecord.h"

#include "persistence/PersistenceLog.h"
#include "persistence/RowStatement.h"
#include "persistence/RowValues.h"
#include "persistence/StoreContext.h"
#include "persistence/StoredValue.h"

namespace kestrow {

namespace {

// An absent stamp is NULL; any other value must be an integer.
std::optional<std::optional<qint64>> stampOf(const QVariant& value)
{
    if (value.isNull())
        return std::optional<qint64>();
    if (const std::optional<std::int64_t> stamp = stored::integer64(value))
        return std::optional<qint64>(*stamp);
    return std::nullopt;
}

template <typename Row>
void rowValues(const EditStamp& stamp, Row& row)
{
    row.nullableInteger(stamp.madeAt);
    row.nullableInteger(stamp.madeOver);
}

} // namespace

EditStamps EditStampRecord::fetchForSession(StoreContext& context, const QString& sessionID)
{
    EditStamps stamps;
    QSqlQuery* query = context.execute(
        QStringLiteral("SELECT %1, madeAt, madeOver FROM EditStampMO WHERE session = ?").arg(stored::textColumn("thing")),
        {sessionID});
    while (query && query->next()) {
        const std::optional<QString> thing = stored::text(query->value(0));
        const auto madeAt = stampOf(query->value(1));
        const auto madeOver = stampOf(query->value(2));
        if (!thing || thing->isEmpty() || !madeAt || !madeOver) {
            qCWarning(persistenceLog) << "Left out a stored stamp of an edit that cannot be read";
            continue;
        }
        stamps[*thing] = EditStamp{*madeAt, *madeOver};
    }
    return stamps;
}

void EditStampRecord::writeForSession(const EditStamps& stamps, const QString& sessionID, StoreContext& context)
{
    context.write(QStringLiteral("DELETE FROM EditStampMO WHERE session = ?"), {sessionID});
    if (stamps.empty())
        return;
    RowStatement insert(context,
                        QStringLiteral("INSERT INTO EditStampMO (session, thing, madeAt, madeOver) VALUES (?, ?, ?, ?)"));
    for (const auto& [thing, stamp] : stamps) {
        insert.key(sessionID);
        insert.key(thing);
        rowValues(stamp, insert);
        if (!insert.write())
            return;
    }
}

std::uint64_t EditStampRecord::fingerprint(const EditStamps& stamps)
{
    RowFingerprint fingerprint;
    fingerprint.integer(static_cast<std::int64_t>(stamps.size()));
    for (const auto& [thing, stamp] : stamps) {
        fingerprint.text(thing);
        rowValues(stamp, fingerprint);
    }
    return fingerprint.value();
}

} // namespace kestrow
