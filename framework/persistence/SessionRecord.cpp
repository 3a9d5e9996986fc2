/*
 * Moves a session between its database rows and a Session. Reading takes two steps: fetch loads
 * the rows, mixers last because their knob sources are looked up among the channels and submixes,
 * and toEntity builds the Session from them. Writing raises the session in the save order, writes
 * the chosen rows and only then deletes the rows of mixers and submixes that went. Rows held back
 * from deletion are reported in the save's kept, which SessionSaveRecord::saved takes in.
 */
#include "persistence/SessionRecord.h"

#include "persistence/EditStampRecord.h"
#include "persistence/KnobSourceCatalog.h"
#include "persistence/PersistenceLog.h"
#include "persistence/StoredValue.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <numeric>

namespace kestrow {

namespace {

constexpr std::size_t maxInputChannels = 128;

template <typename Object, typename Entity>
std::vector<Entity> readable(const std::vector<Object>& objects, const char* what)
{
    std::vector<Entity> entities;
    for (const Object& object : objects) {
        // One row that does not convert costs only itself: it is logged and the rest of the
        // session still loads.
        if (std::optional<Entity> entity = object.toEntity())
            entities.push_back(std::move(*entity));
        else
            qCWarning(persistenceLog) << "Left out a stored" << what << "that cannot be read";
    }
    return entities;
}

// A list of ids bound as one text (JSON takes no blob).
QString jsonText(const QJsonArray& ids)
{
    return QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
}

// The ids of the session's rows in `entity` (MixerRecord or SubmixRecord)
// that `keptIDs` leaves out, of those `readable` (a condition on the row) lets through.
std::vector<QString> storedIDsExcept(StoreContext& context, QLatin1StringView entity, const QString& sessionID,
                                     const QJsonArray& keptIDs, const QString& readable = QStringLiteral("1"))
{
    // json_each unfolds the bound text into rows, so a single parameter carries a list of any
    // length. With rows 1, 2 and 3 stored and 1 and 3 kept, only 2 comes back. The condition is
    // pasted into the statement as SQL, so it must come from code, never from data; the default 1
    // lets every row through.
    return stored::texts(context.execute(
        QStringLiteral("SELECT %1 FROM %2 WHERE session = ? AND id NOT IN (SELECT value FROM json_each(?)) AND (%3)")
            .arg(stored::textColumn("id"), entity, readable),
        {sessionID, jsonText(keptIDs)}));
}

// The stored identifiers of `values` (the session's mixers or submixes).
template <typename Values>
QJsonArray identifiers(const Values& values)
{
    using Value = typename Values::value_type;
    QJsonArray ids;
    for (const Value& value : values)
        ids.append(*RecordConvertible<Value>::identifier(value));
    return ids;
}

// Takes out of `goneIDs` the rows that `held` holds again.
template <typename Values>
std::vector<QString> heldAgain(std::vector<QString>& goneIDs, const Values& held)
{
    using Value = typename Values::value_type;
    std::vector<QString> kept;
    // The test also collects: an id found in the session is copied to the result and erased from
    // the list in the same pass. With 3 and 7 gone and 7 held again, the list keeps 3 and the
    // result is 7.
    std::erase_if(goneIDs, [&](const QString& id) {
        const bool isHeld = std::ranges::any_of(
            held, [&id](const Value& value) { return *RecordConvertible<Value>::identifier(value) == id; });
        if (isHeld)
            kept.push_back(id);
        return isHeld;
    });
    return kept;
}

} // namespace

std::vector<SessionRecord> SessionRecord::fetch(StoreContext& context, const FetchRequest& request,
                                                const MixerSelection* mixers)
{
    std::vector<SessionRecord> objects;
    static const QString idColumn = stored::textColumn("id");
    // All ids are read before the loop below runs further queries on the same context.
    QSqlQuery* query = request.select(context, entityName, idColumn);
    while (query && query->next()) {
        if (std::optional<QString> id = stored::text(query->value(0)))
            objects.push_back({std::move(*id), {}, {}, {}, {}});
    }
    for (SessionRecord& object : objects) {
        object.inputChannels = InputChannelRecord::fetchForSession(context, object.id);
        object.submixes = SubmixRecord::fetchForSession(context, object.id);
        object.stamps = EditStampRecord::fetchForSession(context, object.id);
        std::vector<InputChannel> channels;
        // The dereference relies on a channel row always converting; only mixers and submixes may
        // fail to.
        for (const InputChannelRecord& channel : object.inputChannels)
            channels.push_back(*channel.toEntity());
        KnobSourceCatalog sources(std::move(channels), readable<SubmixRecord, Submix>(object.submixes, "submix"));
        object.mixers = MixerRecord::fetchForSession(context, object.id, sources, mixers);
    }
    return objects;
}

std::optional<Session> SessionRecord::toEntity() const
{
    Session session;
    session.id = id;
    session.mixers = readable<MixerRecord, Mixer>(mixers, "mixer");
    session.inputChannels.clear();
    for (const InputChannelRecord& channel : inputChannels) {
        if (session.inputChannels.size() == maxInputChannels)
            break;
        session.inputChannels.push_back(*channel.toEntity());
    }
    session.submixes = readable<SubmixRecord, Submix>(submixes, "submix");
    session.stamps = stamps;
    return session;
}

// SessionFingerprints::of uses this list too, so a fingerprint covers just what a write would
// store. A change to a channel beyond the cut therefore does not count as a change.
std::vector<InputChannel> SessionRecord::storedInputChannels(const Session& session)
{
    std::vector<InputChannel> channels = session.inputChannels;
    // The sort must come before the cut, or the channels kept would depend on their order in the
    // session. It is stable, so channels sharing a number keep their order.
    std::stable_sort(channels.begin(), channels.end(),
                     [](const InputChannel& a, const InputChannel& b) { return a.channelNumber < b.channelNumber; });
    if (channels.size() > maxInputChannels)
        channels.resize(maxInputChannels);
    return channels;
}

// Needs a save with a session and a kept that are not null, and positions that lie within that
// session's mixers and submixes.
void SessionRecord::write(const SessionSave& save, const CurrentSession& current, StoreContext& context)
{
    const Session& session = *save.session;
    // Runs for a save of changes too, even one with no other rows to write, so saving always makes
    // this session the latest: after orders 1, 2 and 3 it gets 4.
    context.write(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) "
                                   "VALUES (?, (SELECT coalesce(max(saveOrder), 0) + 1 FROM SessionMO)) "
                                   "ON CONFLICT (id) DO UPDATE SET saveOrder = excluded.saveOrder"),
                    {session.id});
    if (save.whole || save.inputChannels)
        InputChannelRecord::writeForSession(storedInputChannels(session), session.id, context);
    if (save.whole || save.stamps)
        EditStampRecord::writeForSession(session.stamps, session.id, context);

    const auto everyPosition = [](std::size_t count) {
        std::vector<std::size_t> positions(count);
        std::iota(positions.begin(), positions.end(), std::size_t{0});
        return positions;
    };
    // Despite the name, in a save of changes this holds only the mixers whose own row changed.
    const std::vector<std::size_t> allMixers = save.whole ? everyPosition(session.mixers.size()) : save.mixerRows;
    // A mixer's row and its mix are chosen separately, so a change in the mix alone leaves the
    // mixer's row unwritten.
    const std::vector<std::size_t>& mixes = save.whole ? allMixers : save.mixes;
    for (const std::size_t position : allMixers)
        MixerRecord::writeRow(session.mixers[position], session.id, context);
    for (const std::size_t position : mixes) {
        const Mixer& mixer = session.mixers[position];
        MixRecord::write(mixer.mix, session.id, *RecordConvertible<Mixer>::identifier(mixer), context);
    }
    for (const std::size_t position : save.whole ? everyPosition(session.submixes.size()) : save.submixes)
        RecordConvertible<Submix>::toRecord(session.submixes[position], session.id, context);

    // A whole save leaves the session only what it holds; a save of changes
    // deletes what went since the last one.
    std::vector<QString> goneMixers = save.goneMixers;
    std::vector<QString> goneSubmixes = save.goneSubmixes;
    // A whole save has no list of what went, so the store is asked which of its rows the session
    // lacks.
    if (save.whole) {
        // A row whose id is no mixer's is never deleted: it was never read.
        goneMixers = storedIDsExcept(context, MixerRecord::entityName, session.id, identifiers(session.mixers),
                                     stored::deviceIDCondition("id"));
        goneSubmixes = storedIDsExcept(context, SubmixRecord::entityName, session.id, identifiers(session.submixes));
    }
    // With nothing to delete, the current session is not asked for and kept is left untouched.
    if (goneMixers.empty() && goneSubmixes.empty())
        return;
    if (current) {
        const std::shared_ptr<const Session> now = current();
        // Without an answer, every candidate is reported as kept. SessionSaveRecord then goes on
        // tracking these rows, and a later save can still delete them.
        if (!now) {
            *save.kept = {goneMixers, goneSubmixes};
            return;
        }
        // Each call also shortens its gone list, so the deletions below touch only rows the
        // current session does not hold.
        save.kept->mixers = heldAgain(goneMixers, now->mixers);
        save.kept->submixes = heldAgain(goneSubmixes, now->submixes);
    }
    MixerRecord::deleteReadable(context, session.id, goneMixers);
    SubmixRecord::deleteReadable(context, session.id, goneSubmixes);
}

void RecordConvertible<Session>::toRecord(const Session& session, StoreContext& context)
{
    // A new save is whole by default, so all rows are written. The fingerprints stay empty because
    // write does not read them.
    SessionSave save;
    // The pointer shares no ownership, so it is valid only while the caller's session lives; the
    // save must not outlast this call.
    save.session = std::shared_ptr<const Session>(std::shared_ptr<const void>(), &session); // not owned
    // With no current session to ask, rows missing from this session are deleted without a second
    // look.
    SessionRecord::write(save, {}, context);
}

} // namespace kestrow
