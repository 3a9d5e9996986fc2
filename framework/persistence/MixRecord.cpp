/*
 * Writes a mixer's mix as one MixMO row plus one MixerChannelMO row for each channel, and reads
 * both back. The row value templates serve the statements and the fingerprint alike, so the hash
 * follows what is written. Reading goes through fetchForMixer(), which gathers the rows and then
 * resolves knob sources through the catalog, and toEntity(), which checks the record and builds
 * the mix.
 */
#include "persistence/MixRecord.h"

#include "persistence/KnobSourceCatalog.h"
#include "persistence/RowStatement.h"
#include "persistence/RowValues.h"
#include "persistence/StoreContext.h"
#include "persistence/StoredValue.h"

namespace kestrow {

namespace {

// What a level reads as when the store holds none.
constexpr float silent = 0.0f;
// These fallbacks serve both directions: level() uses them on reading and row.real() receives them
// on writing, so changing one affects both.
constexpr float centred = 0.5f;
constexpr float fullWidth = 1.0f;
constexpr float defaultIntercom = 0.75f;

float level(const QVariant& value, float fallback)
{
    // A pan with no readable number comes back as 0.5, a width as 1.
    return static_cast<float>(stored::real(value).value_or(fallback));
}

// The mix's row after its session and mixer.
template <typename Row>
void mixRowValues(const Mix& mix, Row& row)
{
    // Calls must follow the INSERT's columns after session and mixer, as values are matched to
    // placeholders by order.
    row.derivedText([&mix] { return MixRecord::identifier(mix); });
    row.real(mix.masterVolume.level, silent);
    row.real(mix.auxVolume.level, silent);
    row.real(mix.intercomVolume.level, defaultIntercom);
    row.integer(mix.links);
}

// A channel's row after its session, mix and position.
template <typename Row>
void channelRowValues(const MixerChannel& channel, Row& row)
{
    row.derivedText([&channel] { return MixerChannelRecord::identifier(channel); });
    row.real(channel.volume.level, silent);
    row.real(channel.pan.level, centred);
    row.real(channel.width.level, fullWidth);
    const std::optional<MapsToKnob>& source = channel.source;
    // Both source columns are null when the knob has no source. The id goes before the kind here,
    // as in the INSERT, whereas fetchForMixer() selects the kind first.
    row.nullableInteger(source ? std::optional(source->slotID()) : std::nullopt);
    row.nullableInteger(source ? std::optional<std::int64_t>(int(source->contentType())) : std::nullopt);
}

} // namespace

QString MixRecord::identifier(const Mix& mix)
{
    return QString::number(mix.hashValue());
}

void MixRecord::write(const Mix& mix, const QString& sessionID, const QString& mixerID, StoreContext& context)
{
    // Session and mixer form the key, so a changed mix overwrites its row even though its
    // identifier changes with it.
    RowStatement mixRow(context, QStringLiteral(
        "INSERT INTO MixMO (session, mixer, identifier, masterVolume, auxVolume, intercomVolume, links) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (session, mixer) DO UPDATE SET identifier = excluded.identifier, "
        "masterVolume = excluded.masterVolume, auxVolume = excluded.auxVolume, "
        "intercomVolume = excluded.intercomVolume, links = excluded.links"));
    mixRow.key(sessionID);
    mixRow.key(mixerID);
    mixRowValues(mix, mixRow);
    mixRow.write();

    RowStatement channelRow(context, QStringLiteral(
        "INSERT INTO MixerChannelMO (session, mix, position, identifier, volume, pan, width, sourceID, sourceKind) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (session, mix, position) DO UPDATE SET identifier = excluded.identifier, volume = excluded.volume, "
        "pan = excluded.pan, width = excluded.width, sourceID = excluded.sourceID, sourceKind = excluded.sourceKind"));
    int position = 0;
    for (const MixerChannel& channel : mix.channels) {
        // The keys are set anew for each row, ahead of its values, because they fill the first
        // three placeholders.
        channelRow.key(sessionID);
        channelRow.key(mixerID);
        channelRow.key(position++);
        channelRowValues(channel, channelRow);
        channelRow.write();
    }
    // Removes channels beyond the new list: after 16 channels `position` is 16 and rows from 16 on
    // go, and a mix without channels clears them all.
    context.write(QStringLiteral("DELETE FROM MixerChannelMO WHERE session = ? AND mix = ? AND position >= ?"),
                    {sessionID, mixerID, position});
}

std::uint64_t MixRecord::fingerprint(const Mix& mix)
{
    RowFingerprint fingerprint;
    mixRowValues(mix, fingerprint);
    // Marks how many channel rows follow the mix's own values in the hash.
    fingerprint.integer(static_cast<std::int64_t>(mix.channels.size()));
    for (const MixerChannel& channel : mix.channels)
        channelRowValues(channel, fingerprint);
    return fingerprint.value();
}

std::optional<MixRecord> MixRecord::fetchForMixer(StoreContext& context, const QString& sessionID, const QString& mixerID,
                                          KnobSourceCatalog& sources)
{
    QSqlQuery* query = context.execute(QStringLiteral("SELECT masterVolume, auxVolume, intercomVolume, links FROM MixMO "
                                                      "WHERE session = ? AND mixer = ?"),
                                       {sessionID, mixerID});
    // A failed query and a mixer without a mix both end here with none.
    if (!query || !query->next())
        return std::nullopt;
    // Links that cannot be read become -1, which toEntity() rejects as outside a byte. The values
    // are copied out before the next execute() replaces `query`.
    MixRecord mix{level(query->value(0), silent), level(query->value(1), silent), level(query->value(2), defaultIntercom),
              stored::integer<std::int64_t>(query->value(3)).value_or(-1), {}};

    struct StoredSource {
        std::optional<std::int64_t> kind;
        std::optional<std::int64_t> slotID;
    };
    // Runs parallel to mix.channels: both grow by one for each row, so index i means the same knob
    // in each.
    std::vector<StoredSource> storedSources;
    query = context.execute(QStringLiteral("SELECT volume, pan, width, sourceKind, sourceID FROM MixerChannelMO "
                                           "WHERE session = ? AND mix = ? ORDER BY position"),
                            {sessionID, mixerID});
    while (query && query->next()) {
        mix.channels.push_back({level(query->value(0), silent), level(query->value(1), centred),
                                level(query->value(2), fullWidth), std::nullopt});
        storedSources.push_back({stored::integer<std::int64_t>(query->value(3)),
                                 stored::integer<std::int64_t>(query->value(4))});
    }
    // Looking a source up may run a query of its own, so only after the rows are read.
    for (std::size_t i = 0; i < storedSources.size(); ++i) {
        // A source needs both its kind and its id. With either one missing, or when the catalog
        // finds nothing, the channel stays without a source.
        if (storedSources[i].kind && storedSources[i].slotID)
            mix.channels[i].source = sources.source(context, *storedSources[i].kind, *storedSources[i].slotID);
    }
    return mix;
}

std::optional<Mix> MixRecord::toEntity() const
{
    // Checked first so that the narrowing cast of links below keeps its value: 255 passes, 256 and
    // -1 do not.
    if (!std::in_range<std::uint8_t>(links) || channels.size() > 16)
        return std::nullopt;
    Mix mix;
    mix.masterVolume.level = masterVolume;
    mix.auxVolume.level = auxVolume;
    mix.intercomVolume.level = intercomVolume;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // Channels a new Mix already has are overwritten in place, which keeps the later ones;
        // push_back() runs only when more are stored than it starts with.
        if (i < mix.channels.size())
            mix.channels[i] = channels[i].toEntity();
        else
            mix.channels.push_back(channels[i].toEntity());
    }
    mix.links = static_cast<std::uint8_t>(links);
    return mix;
}

} // namespace kestrow
