/*
 * Converts a session to and from its rows. Reading gathers the session ids first, then loads the
 * rows belonging to each id, and toEntity builds the Session from them. Writing stores the
 * session's own row, its channels, then its mixers and submixes, and after each of these two
 * groups passes on the ids to keep.
 */
#include "persistence/SessionMO.h"

#include "persistence/KnobSourceCatalog.h"
#include "persistence/PersistenceLog.h"
#include "persistence/StoredValue.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace kestrow {

namespace {

// Holds in both directions: reading stops at this many channels, and writing cuts the sorted list
// to it.
constexpr std::size_t maxInputChannels = 128;

template <typename Object, typename Entity>
std::vector<Entity> readable(const std::vector<Object>& objects, const char* what)
{
    std::vector<Entity> entities;
    for (const Object& object : objects) {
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

} // namespace

std::vector<SessionMO> SessionMO::fetch(StoreContext& context, const FetchRequest& request)
{
    std::vector<SessionMO> objects;
    static const QString idColumn = stored::textColumn("id");
    // The ids are all read before the loop below runs further queries on the same context. A row
    // whose id does not come back as text is skipped.
    QSqlQuery* query = request.select(context, entityName, idColumn);
    while (query && query->next()) {
        if (std::optional<QString> id = stored::text(query->value(0)))
            objects.push_back({std::move(*id), {}, {}, {}});
    }
    for (SessionMO& object : objects) {
        object.inputChannels = InputChannelMO::fetchForSession(context, object.id);
        object.submixes = SubmixMO::fetchForSession(context, object.id);
        std::vector<InputChannel> channels;
        // Dereferenced without a check, so a channel row must always convert, whereas submixes and
        // mixers may fail to and are left out.
        for (const InputChannelMO& channel : object.inputChannels)
            channels.push_back(*channel.toEntity());
        // Mixers are loaded last because they look up their knob sources in this catalog, built
        // from this session's channels and readable submixes.
        KnobSourceCatalog sources(std::move(channels), readable<SubmixMO, Submix>(object.submixes, "submix"));
        object.mixers = MixerMO::fetchForSession(context, object.id, sources);
    }
    return objects;
}

std::optional<Session> SessionMO::toEntity() const
{
    Session session;
    session.id = id;
    session.mixers = readable<MixerMO, Mixer>(mixers, "mixer");
    // Drops the channels a new Session may start with, so that only stored ones remain.
    session.inputChannels.clear();
    for (const InputChannelMO& channel : inputChannels) {
        if (session.inputChannels.size() == maxInputChannels)
            break;
        session.inputChannels.push_back(*channel.toEntity());
    }
    session.submixes = readable<SubmixMO, Submix>(submixes, "submix");
    return session;
}

void ManagedObjectConvertible<Session>::toManagedObject(const Session& session, StoreContext& context)
{
    // With saved orders 1, 2 and 3, saving the session that has 1 again gives it 4; the first
    // session in an empty table gets 1.
    context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) "
                                   "VALUES (?, (SELECT coalesce(max(saveOrder), 0) + 1 FROM SessionMO)) "
                                   "ON CONFLICT (id) DO UPDATE SET saveOrder = excluded.saveOrder"),
                    {session.id});

    std::vector<InputChannel> channels = session.inputChannels;
    // Sorting before the cut keeps the lowest numbers: of channels 1 to 130, the last two go.
    // Channels with equal numbers keep their order.
    std::stable_sort(channels.begin(), channels.end(),
                     [](const InputChannel& a, const InputChannel& b) { return a.channelNumber < b.channelNumber; });
    if (channels.size() > maxInputChannels)
        channels.resize(maxInputChannels);
    InputChannelMO::writeForSession(channels, session.id, context);

    // The session's own mixers and submixes: those it holds now, and no others.
    QJsonArray mixerIDs;
    for (const Mixer& mixer : session.mixers) {
        ManagedObjectConvertible<Mixer>::toManagedObject(mixer, session.id, context);
        mixerIDs.append(*ManagedObjectConvertible<Mixer>::identifier(mixer));
    }
    MixerMO::deleteReadableExcept(context, session.id, jsonText(mixerIDs));
    QJsonArray submixIDs;
    for (const Submix& submix : session.submixes) {
        ManagedObjectConvertible<Submix>::toManagedObject(submix, session.id, context);
        submixIDs.append(*ManagedObjectConvertible<Submix>::identifier(submix));
    }
    SubmixMO::deleteReadableExcept(context, session.id, jsonText(submixIDs));
}

} // namespace kestrow
