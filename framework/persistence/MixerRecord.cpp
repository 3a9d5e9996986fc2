/*
 * Moves mixers between their value type and rows of the MixerMO table. Reading runs a SELECT over
 * a shared column list, filters the rows through SelectedRows, attaches the mix of each kept
 * mixer, and leaves the checking to toEntity(), which refuses a bad record as a whole. Writing
 * goes through one listing of values, rowValues(), used for both the upsert and the fingerprint.
 * The column list must stay in step with the positions read in readRows(), and the INSERT's
 * columns with rowValues().
 */
#include "persistence/MixerRecord.h"

#include "persistence/KnobSourceCatalog.h"
#include "persistence/RowStatement.h"
#include "persistence/RowValues.h"
#include "persistence/StoredValue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kestrow {

namespace {

// readRows() picks these columns by position, id at 0 through touched at 10, so a column put in
// the middle shifts the numbers there. The quotes around group are needed because GROUP is an SQL
// keyword.
const QString columns = QStringLiteral("%1, %2, connection, \"group\", mixerType, lastResponseTime, "
                                       "brightnessLevel, lockouts, firmware, bootloaderFirmware, touched")
                            .arg(stored::textColumn("id"), stored::textColumn("name"));

// The rows `selection` keeps, in the order read: the others that answered
// last are held aside, as few as it keeps, while the rows are read.
class SelectedRows {
public:
    explicit SelectedRows(const MixerSelection* selection) : selection_(selection) { }

    void add(MixerRecord object)
    {
        // Dropped rows are counted too, so a place is unique and later sorts back into reading
        // order.
        const std::size_t place = read_++;
        if (!selection_) {
            kept_.emplace_back(place, std::move(object));
            return;
        }
        const std::optional<std::uint16_t> id = stored::deviceID(object.id);
        if (!id)
            return;
        if (object.touched != 0 || selection_->named.contains(*id)) {
            kept_.emplace_back(place, std::move(object));
            return;
        }
        if (selection_->othersAtMost == 0)
            return;
        // A heap whose top answered first (of two alike, the one read later).
        others_.emplace_back(place, std::move(object));
        std::push_heap(others_.begin(), others_.end(), answeredLater);
        // The new row goes in before one is taken out, so it can itself be the one that leaves.
        // With a limit of 2 and response times 5, 9 and 7, the third row makes the heap three long
        // and the 5 is popped, leaving 9 and 7.
        if (others_.size() > selection_->othersAtMost) {
            std::pop_heap(others_.begin(), others_.end(), answeredLater);
            others_.pop_back();
        }
    }

    std::vector<MixerRecord> inOrderRead()
    {
        // The kept rows are already in order but the heap's are not, so both are sorted together
        // by place. The rows are moved out, so call this once, after the last add().
        std::move(others_.begin(), others_.end(), std::back_inserter(kept_));
        std::sort(kept_.begin(), kept_.end(), [](const Placed& a, const Placed& b) { return a.first < b.first; });
        std::vector<MixerRecord> objects;
        objects.reserve(kept_.size());
        for (Placed& placed : kept_)
            objects.push_back(std::move(placed.second));
        return objects;
    }

private:
    using Placed = std::pair<std::size_t, MixerRecord>;
    static bool answeredLater(const Placed& a, const Placed& b)
    {
        // Used as the heap's less-than, this puts the mixer that answered longest ago at the top.
        // Places differ, so equal times still have a strict order.
        if (a.second.lastResponseTime != b.second.lastResponseTime)
            return a.second.lastResponseTime > b.second.lastResponseTime;
        return a.first < b.first;
    }

    const MixerSelection* selection_;
    std::size_t read_ = 0;
    std::vector<Placed> kept_;
    std::vector<Placed> others_;
};

std::vector<MixerRecord> readRows(StoreContext& context, QSqlQuery* query, const QString& sessionID,
                              KnobSourceCatalog& sources, const MixerSelection* selection = nullptr)
{
    SelectedRows rows(selection);
    while (query && query->next()) {
        // A value that cannot be read as an integer becomes -1, which toEntity() refuses as a
        // brightness, for example.
        const auto number = [query](int column) {
            return stored::integer<std::int64_t>(query->value(column)).value_or(-1);
        };
        rows.add({query->value(0), query->value(1), number(2), number(3), number(4),
                  stored::real(query->value(5)).value_or(0), number(6), number(7), query->value(8), query->value(9),
                  number(10), std::nullopt});
    }
    std::vector<MixerRecord> objects = rows.inOrderRead();
    // The mixes are read once the mixer rows are all in: reading them runs queries.
    for (MixerRecord& object : objects) {
        if (const std::optional<QString> mixerID = stored::text(object.id))
            object.mix = MixRecord::fetchForMixer(context, sessionID, *mixerID, sources);
    }
    return objects;
}

// The mixer's own row after its session and id.
template <typename Row>
void rowValues(const Mixer& mixer, Row& row)
{
    row.text(mixer.name);
    row.integer(rawValue(mixer.connection()));
    row.integer(mixer.group);
    row.integer(rawValue(mixer.mixerType));
    row.real(mixer.lastResponseTime);
    row.integer(mixer.brightnessLevel);
    // The two sets share one integer: 5 in the first and 2 in the second give 5 | 512 = 517, which
    // toEntity() splits into 517 & 0xFF = 5 and 517 >> 8 = 2.
    row.integer(mixer.lockout.set1.rawValue | (mixer.lockout.set2.rawValue << 8));
    row.firmware(mixer.firmware);
    row.firmware(mixer.bootloaderFirmware);
    row.integer(mixer.touched ? 1 : 0);
}

} // namespace

std::vector<MixerRecord> MixerRecord::fetch(StoreContext& context, const FetchRequest& request)
{
    // Outside a session a knob's input channel is the bare channel of its
    // number (its name is the session's, looked up where it is shown).
    KnobSourceCatalog sources({}, {});
    return readRows(context, request.select(context, entityName, columns, QLatin1StringView("session = ''")),
                    QStringLiteral(""), sources);
}

std::vector<MixerRecord> MixerRecord::fetchForSession(StoreContext& context, const QString& sessionID,
                                                      KnobSourceCatalog& sources, const MixerSelection* selection)
{
    return readRows(context,
                    context.execute(QStringLiteral("SELECT %1 FROM MixerMO WHERE session = ?").arg(columns), {sessionID}),
                    sessionID, sources, selection);
}

void MixerRecord::deleteReadable(StoreContext& context, const QString& sessionID, const std::vector<QString>& ids)
{
    // An empty catalog is enough because the records are only tested for readability, then
    // dropped.
    KnobSourceCatalog sources({}, {});
    for (const QString& id : ids) {
        const std::vector<MixerRecord> found = readRows(
            context,
            context.execute(QStringLiteral("SELECT %1 FROM MixerMO WHERE session = ? AND id = ?").arg(columns),
                            {sessionID, id}),
            sessionID, sources);
        // The test covers the mix as well, since toEntity() fails when the mix does. A mixer that
        // does not convert keeps its row, and an id with no row is passed over.
        if (found.size() == 1 && found.front().toEntity())
            context.execute(QStringLiteral("DELETE FROM MixerMO WHERE session = ? AND id = ?"), {sessionID, id});
    }
}

std::optional<Mixer> MixerRecord::toEntity() const
{
    const std::optional<std::uint16_t> deviceID = stored::deviceID(id);
    const std::optional<QString> mixerName = stored::text(name);
    const std::optional<HardwareConnection> mixerConnection = hardwareConnectionFromRaw(connection);
    const std::optional<MixerType> type = mixerTypeFromRaw(mixerType);
    // There are two layers of optional. An empty outer one refuses the record below; an empty
    // inner one means there is no version to set, and the new mixer keeps its own value.
    const std::optional<std::optional<Firmware>> mixerFirmware = stored::firmware(firmware);
    const std::optional<std::optional<Firmware>> mixerBootloader = stored::firmware(bootloaderFirmware);
    // The brightness is checked as a 64-bit value before it is narrowed; 256 would otherwise
    // become 0 in the cast below.
    if (!deviceID || !mixerName || !mixerConnection || !type || !Mixer::groupsOfOneByte.contains(group)
        || !std::in_range<std::uint8_t>(brightnessLevel)
        || !mixerFirmware || !mixerBootloader)
        return std::nullopt;
    std::optional<Mix> storedMix;
    if (mix) {
        // A stored mix that does not convert refuses the whole mixer, whereas a missing mix leaves
        // the default one.
        storedMix = mix->toEntity();
        if (!storedMix)
            return std::nullopt;
    }

    Mixer mixer;
    mixer.name = *mixerName;
    mixer.id = *deviceID;
    mixer.setConnection(*mixerConnection);
    mixer.lastResponseTime = lastResponseTime;
    mixer.mixerType = *type;
    mixer.group = group;
    mixer.brightnessLevel = static_cast<std::uint8_t>(brightnessLevel);
    // Bits 0-7 hold the first set, bits 8-15 the second; higher bits mean nothing.
    mixer.lockout.set1 = Mixer::Lockout::Set1(static_cast<std::uint8_t>(lockouts & 0xFF));
    mixer.lockout.set2 = Mixer::Lockout::Set2(static_cast<std::uint8_t>((lockouts >> 8) & 0xFF));
    if (storedMix)
        mixer.mix = std::move(*storedMix);
    if (*mixerFirmware)
        mixer.firmware = **mixerFirmware;
    if (*mixerBootloader)
        mixer.bootloaderFirmware = **mixerBootloader;
    mixer.touched = touched != 0;
    return mixer;
}

void RecordConvertible<Mixer>::toRecord(const Mixer& mixer, StoreContext& context)
{
    toRecord(mixer, QStringLiteral(""), context);
}

void RecordConvertible<Mixer>::toRecord(const Mixer& mixer, const QString& sessionID,
                                                      StoreContext& context)
{
    // The row and the mix are written under the same session and id, which readRows() uses to find
    // the mix again. identifier() gives a value for every mixer, so the dereference holds.
    MixerRecord::writeRow(mixer, sessionID, context);
    MixRecord::write(mixer.mix, sessionID, *identifier(mixer), context);
}

void MixerRecord::writeRow(const Mixer& mixer, const QString& sessionID, StoreContext& context)
{
    // There are twelve parameters: two keys, then the ten values of rowValues().
    // RowStatement::write() refuses the row if the counts differ. On a conflict the row is updated
    // in place, and coalesce falls back to the stored firmware when the new value is NULL.
    RowStatement row(
        context,
        QStringLiteral(
            "INSERT INTO MixerMO (session, id, name, connection, \"group\", mixerType, lastResponseTime, "
            "brightnessLevel, lockouts, firmware, bootloaderFirmware, touched) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (session, id) DO UPDATE SET name = excluded.name, connection = excluded.connection, "
            "\"group\" = excluded.\"group\", mixerType = excluded.mixerType, "
            "lastResponseTime = excluded.lastResponseTime, brightnessLevel = excluded.brightnessLevel, "
            "lockouts = excluded.lockouts, firmware = coalesce(excluded.firmware, firmware), "
            "bootloaderFirmware = coalesce(excluded.bootloaderFirmware, bootloaderFirmware), "
            "touched = excluded.touched"));
    row.key(sessionID);
    row.key(*RecordConvertible<Mixer>::identifier(mixer));
    rowValues(mixer, row);
    row.write();
}

std::uint64_t MixerRecord::rowFingerprint(const Mixer& mixer)
{
    RowFingerprint fingerprint;
    rowValues(mixer, fingerprint);
    return fingerprint.value();
}

} // namespace kestrow
