/*
 * Stores input channels in two ways: as the ordered list of a session, or on their own with a null
 * session. Both ways write through writeRow(), and rowValues() feeds the same values to the
 * statement and to the fingerprint, so the two stay in step. Reads share one column list and one
 * row reader.
 */
#include "persistence/InputChannelRecord.h"

#include "persistence/RowStatement.h"
#include "persistence/RowValues.h"
#include "persistence/StoredValue.h"

namespace kestrow {

namespace {

// readRows() takes these by index, so the order here must match it.
const QString columns = QStringLiteral("channelNumber, mode, %1").arg(stored::textColumn("name"));

std::vector<InputChannelRecord> readRows(QSqlQuery* query)
{
    std::vector<InputChannelRecord> objects;
    while (query && query->next()) {
        // An unreadable number reads as -1, the same as a channel not yet numbered.
        objects.push_back({stored::integer<std::int64_t>(query->value(0)).value_or(-1),
                           stored::integer<std::int64_t>(query->value(1)).value_or(0), query->value(2)});
    }
    return objects;
}

// The row after its session and position.
template <typename Row>
void rowValues(const InputChannel& channel, Row& row)
{
    // These calls fill the placeholders after session and position, so they must keep the INSERT's
    // order: id, channelNumber, mode, name.
    row.derivedText([&channel] { return *RecordConvertible<InputChannel>::identifier(channel); });
    row.integer(channel.channelNumber);
    row.integer(boolValue(channel.mode));
    row.nullableText(channel.name);
}

// The channel's row at `position` in `session`; a null session keeps it on its own.
void writeRow(RowStatement& row, const InputChannel& channel, const QString& session, int position)
{
    row.key(session);
    row.key(position);
    rowValues(channel, row);
    row.write();
}

} // namespace

std::vector<InputChannelRecord> InputChannelRecord::fetch(StoreContext& context, const FetchRequest& request)
{
    // No scope is passed, so unless the request narrows it this reads the rows of all sessions and
    // the channels kept on their own.
    return readRows(request.select(context, entityName, columns));
}

std::vector<InputChannelRecord> InputChannelRecord::fetchForSession(StoreContext& context, const QString& sessionID)
{
    // Position breaks ties: channels numbered 2, -1, -1 come back as the two -1 in list order,
    // then 2.
    return readRows(context.execute(
        QStringLiteral("SELECT %1 FROM InputChannelMO WHERE session = ? ORDER BY channelNumber, position").arg(columns),
        {sessionID}));
}

void InputChannelRecord::writeForSession(const std::vector<InputChannel>& channels, const QString& sessionID,
                                     StoreContext& context)
{
    RowStatement upsert(context, QStringLiteral(
        "INSERT INTO InputChannelMO (session, position, id, channelNumber, mode, name) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (session, position) DO UPDATE SET id = excluded.id, channelNumber = excluded.channelNumber, "
        "mode = excluded.mode, name = excluded.name"));
    int position = 0;
    for (const InputChannel& channel : channels)
        writeRow(upsert, channel, sessionID, position++);
    // Clears what a longer earlier list left behind. Three channels take positions 0 to 2 and
    // leave `position` at 3, so rows from 3 on go; an empty list leaves it at 0 and removes the
    // session's rows altogether.
    context.write(QStringLiteral("DELETE FROM InputChannelMO WHERE session = ? AND position >= ?"),
                    {sessionID, position});
}

std::uint64_t InputChannelRecord::fingerprint(const std::vector<InputChannel>& channels)
{
    RowFingerprint fingerprint;
    // The count goes in before the rows, so the length of the list is part of the hash.
    fingerprint.integer(static_cast<std::int64_t>(channels.size()));
    for (const InputChannel& channel : channels)
        rowValues(channel, fingerprint);
    return fingerprint.value();
}

std::optional<InputChannel> InputChannelRecord::toEntity() const
{
    InputChannel channel;
    channel.name = stored::text(name);
    channel.mode = channelModeFromFlag(mode != 0);
    channel.channelNumber = channelNumber;
    return channel;
}

void RecordConvertible<InputChannel>::toRecord(const InputChannel& channel, StoreContext& context)
{
    // SQLite treats nulls in a unique key as distinct, so an upsert on session and position would
    // never find the earlier row. Deleting by id first does the replacing.
    context.execute(QStringLiteral("DELETE FROM InputChannelMO WHERE session IS NULL AND id = ?"),
                    {*identifier(channel)});
    RowStatement insert(context, QStringLiteral("INSERT INTO InputChannelMO (session, position, id, channelNumber, "
                                                "mode, name) VALUES (?, ?, ?, ?, ?, ?)"));
    // Position 0 can repeat among these rows for the same reason; the id tells them apart.
    writeRow(insert, channel, QString(), 0);
}

} // namespace kestrow
