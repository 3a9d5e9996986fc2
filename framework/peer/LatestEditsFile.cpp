#include "peer/LatestEditsFile.h"

#include "model/JsonDecoding.h"
#include "network/NetworkLog.h"
#include "persistence/AsideName.h"
#include "peer/EditOrder.h"
#include "peer/PeerMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace kestrow {

namespace {

using PacketType = AppDevice::PacketType;

// The thing an edit's record is an edit of, as the peer link names it.
std::optional<QString> thingOf(PacketType type, const QJsonObject& record)
{
    switch (type) {
    case PacketType::channelName:
        if (const auto channel = InputChannel::fromJson(record))
            return EditOrder::channelThing(channel->channelNumber);
        return std::nullopt;
    case PacketType::submix:
    case PacketType::removeSubmix:
        if (const auto submix = Submix::fromJson(record))
            return EditOrder::submixThing(*submix);
        return std::nullopt;
    case PacketType::mixerName:
        if (const auto renamed =
                peer_messages::decodeMixerName(QJsonDocument(record).toJson(QJsonDocument::Compact)).value)
            return EditOrder::mixerThing(renamed->id);
        return std::nullopt;
    default: return std::nullopt;
    }
}

// A time of the entry's a 64-bit count of milliseconds holds, when it gives
// one: no copy writes another (a planted -1e19 has no such value).
bool holdsTime(const QJsonObject& entry, QLatin1StringView key)
{
    const QJsonValue value = entry.value(key);
    if (!value.isDouble())
        return true;
    const double time = value.toDouble();
    const double bound = std::ldexp(1.0, 63);
    return std::isfinite(time) && time >= -bound && time < bound;
}

// Whether an entry is an edit of the thing it names, with its time: a
// record of another thing would order that thing's edits by a time not its own.
bool isWellFormed(const QJsonValue& value)
{
    const QJsonObject entry = value.toObject();
    const auto packetType = LatestEditsFile::typeOf(entry);
    const QJsonValue thing = entry.value(LatestEditsFile::thingKey);
    return packetType && thing.isString() && entry.value(LatestEditsFile::timeKey).isDouble()
        && holdsTime(entry, LatestEditsFile::timeKey) && holdsTime(entry, LatestEditsFile::bootTimeKey)
        && holdsTime(entry, LatestEditsFile::madeAtKey) && holdsTime(entry, LatestEditsFile::madeOverKey)
        && holdsTime(entry, LatestEditsFile::ownClockKey)
        && thingOf(*packetType, entry.value(LatestEditsFile::recordKey).toObject()) == thing.toString();
}

// How long ago an entry's edit was made, when this boot's clock can tell: one
// kept in this boot, not after now.
std::optional<std::chrono::milliseconds> ageInThisBoot(const QJsonObject& entry, const QString& bootId, qint64 bootNow)
{
    const QJsonValue boot = entry.value(LatestEditsFile::bootKey);
    const QJsonValue madeAt = entry.value(LatestEditsFile::bootTimeKey);
    if (bootId.isEmpty() || !boot.isString() || boot.toString() != bootId || !madeAt.isDouble())
        return std::nullopt;
    // Checked as a double: beyond a week it is of unknown time, and beyond
    // 2^63 ms it has no 64-bit value.
    const double age = static_cast<double>(bootNow) - madeAt.toDouble();
    if (!(age >= 0 && age < static_cast<double>(peer_messages::maximumEditAge.count())))
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<qint64>(age));
}

} // namespace

// An older copy kept no stamp, but a boot time says a user made the entry's
// edit, at its wall-clock time.
std::optional<qint64> LatestEditsFile::stampOf(const QJsonObject& entry)
{
    if (const auto madeAt = json::integer<qint64>(entry, QString(madeAtKey)))
        return madeAt;
    if (entry.value(bootKey).isString())
        return json::integer<qint64>(entry, QString(timeKey));
    return std::nullopt;
}

std::optional<AppDevice::PacketType> LatestEditsFile::typeOf(const QJsonObject& entry)
{
    const auto type = json::integer<std::uint8_t>(entry, QString(typeKey));
    return type ? AppDevice::packetType(*type) : std::nullopt;
}

EditTime LatestEditsFile::timeOf(const QJsonObject& entry, const QString& bootId, qint64 bootNow,
                                 EditTime::SteadyClock::time_point steadyNow, qint64 wallNow)
{
    return EditTime::of(ageInThisBoot(entry, bootId, bootNow), stampOf(entry),
                        json::integer<qint64>(entry, QString(madeOverKey)),
                        json::integer<qint64>(entry, QString(ownClockKey)), steadyNow, wallNow);
}

LatestEditsFile::LatestEditsFile(QString path, std::size_t maximumEntries, RefusalLog::Clock clock, Boot boot)
    : path_(std::move(path))
    , maximumEntries_(maximumEntries)
    , boot_(std::move(boot))
    , failedWrites_(&peerLinkLog, clock, RefusalLog::defaultPeriod, QtWarningMsg, "failed")
    , leftOut_(&peerLinkLog, std::move(clock), RefusalLog::defaultPeriod, QtWarningMsg, "left some out")
{
}

std::optional<QJsonArray> LatestEditsFile::read()
{
    read_.clear();
    const QFileInfo found(path_);
    if (!found.exists())
        return std::nullopt;
    // A folder cannot be read, and a pipe in its place would never end a read.
    if (!found.isFile()) {
        moveAside(QStringLiteral("it is not a file"));
        return std::nullopt;
    }
    // One larger than any written is not read at all; the read is bounded
    // too, as the file may grow meanwhile.
    QByteArray bytes;
    if (found.size() <= maximumBytes) {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(peerLinkLog).noquote() << "Could not read the latest edits kept in" << path_ << ":"
                                            << file.errorString();
            return std::nullopt;
        }
        bytes = file.read(maximumBytes + 1);
    }
    if (found.size() > maximumBytes || bytes.size() > maximumBytes) {
        moveAside(QStringLiteral("it is larger than Kestrow ever writes"));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        moveAside(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("it is not a list"));
        return std::nullopt;
    }
    const QJsonArray stored = document.array();
    QJsonArray wellFormed;
    for (const QJsonValue& value : stored) {
        if (isWellFormed(value))
            wellFormed.append(value);
    }
    // Beyond the bound the latest stay, as a write keeps them.
    QJsonArray kept = wellFormed;
    if (static_cast<std::size_t>(wellFormed.size()) > maximumEntries_) {
        kept = QJsonArray();
        for (const std::size_t index : latestFirst(wellFormed)) {
            if (static_cast<std::size_t>(kept.size()) == maximumEntries_)
                break;
            kept.append(wellFormed[qsizetype(index)]);
        }
    }
    if (kept.size() < stored.size()) {
        const QString aside = asidePath();
        const bool copied = QFile::copy(path_, aside);
        qCWarning(peerLinkLog).noquote()
            << QStringLiteral("Left out %1 of the %2 latest edits kept in %3: they are not edits of what they name, "
                              "or beyond the %4 Kestrow keeps. %5")
                   .arg(stored.size() - kept.size())
                   .arg(stored.size())
                   .arg(path_)
                   .arg(maximumEntries_)
                   .arg(copied ? QStringLiteral("The file as found is kept as %1.").arg(aside)
                               : QStringLiteral("The file as found could not be kept aside."));
        // Said once: the next start reads what was kept.
        if (copied)
            write(kept);
    }
    for (const QJsonValue& entry : kept)
        read_.insert_or_assign(entry.toObject().value(thingKey).toString(), entry.toObject());
    return kept;
}

bool LatestEditsFile::write(const QJsonArray& entries)
{
    std::vector<QString> overtaken;
    const QByteArray bytes = encoded(withLaterRead(entries, overtaken));
    QSaveFile file(path_);
    // Unbuffered: a write the disk refuses then fails here, where a buffered
    // one would fail in the flush that commit() does not check, and an empty
    // file would take the kept one's place.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        failing_ = true;
        failedWrites_.refused([&] {
            return QStringLiteral("Could not keep the latest edits in %1 (%2); it keeps what it held before")
                .arg(path_, file.errorString());
        });
        return false;
    }
    if (std::exchange(failing_, false))
        qCInfo(peerLinkLog).noquote() << "The latest edits are kept in" << path_ << "again";
    for (const QString& thing : overtaken)
        read_.erase(thing);
    return true;
}

// `entries` with each entry read that is a later edit of its thing than any
// of theirs; a copy's order holds only what was read that its session holds.
// The things whose read entries they hold as late an edit of go to `overtaken`.
QJsonArray LatestEditsFile::withLaterRead(const QJsonArray& entries, std::vector<QString>& overtaken) const
{
    const qint64 bootNow = boot_.clock();
    const auto timeOf = [&](const QJsonObject& entry) { return rank(entry, bootNow); };
    std::map<QString, QJsonObject> latest;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const auto [held, added] = latest.try_emplace(entry.value(thingKey).toString(), entry);
        if (!added && timeOf(held->second) < timeOf(entry))
            held->second = entry;
    }
    for (const auto& [thing, entry] : read_) {
        const auto [held, added] = latest.try_emplace(thing, entry);
        if (added)
            continue;
        if (timeOf(held->second) < timeOf(entry))
            held->second = entry;
        else
            overtaken.push_back(thing);
    }
    QJsonArray merged;
    for (const auto& [thing, entry] : latest)
        merged.append(entry);
    return merged;
}

// Entries of this boot rank by their boot times, whatever the steady clock reads.
EditTime LatestEditsFile::rank(const QJsonObject& entry, qint64 bootNow) const
{
    return timeOf(entry, boot_.id, bootNow, EditTime::SteadyClock::time_point{}, 0);
}

// The positions of `entries`, the latest edit first; of entries ranked alike
// the one written first.
std::vector<std::size_t> LatestEditsFile::latestFirst(const QJsonArray& entries) const
{
    const qint64 bootNow = boot_.clock();
    std::vector<std::size_t> order(static_cast<std::size_t>(entries.size()));
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return rank(entries[qsizetype(a)].toObject(), bootNow).sortKey()
            > rank(entries[qsizetype(b)].toObject(), bootNow).sortKey();
    });
    return order;
}

// The entries as the file holds them; beyond the bounds the latest are kept.
QByteArray LatestEditsFile::encoded(const QJsonArray& entries)
{
    std::vector<QByteArray> parts;
    parts.reserve(static_cast<std::size_t>(entries.size()));
    for (const QJsonValue& entry : entries)
        parts.push_back(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact));
    std::vector<std::size_t> order(parts.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    const qint64 whole = std::accumulate(parts.begin(), parts.end(), qint64(2),
                                         [](qint64 sum, const QByteArray& part) { return sum + part.size() + 1; });
    if (whole > maximumBytes || parts.size() > maximumEntries_)
        order = latestFirst(entries);
    QByteArray bytes("[");
    std::size_t taken = 0;
    for (const std::size_t index : order) {
        if (taken == maximumEntries_ || bytes.size() + parts[index].size() + 2 > maximumBytes)
            break;
        if (taken++ > 0)
            bytes += ',';
        bytes += parts[index];
    }
    bytes += ']';
    if (taken < parts.size()) {
        leftOut_.refused([&] {
            return QStringLiteral("Kept the latest %1 of %2 edits in %3: the rest would pass what the file holds")
                .arg(taken)
                .arg(parts.size())
                .arg(path_);
        });
    }
    return bytes;
}

QString LatestEditsFile::asidePath() const
{
    return asideName(path_, QFileInfo(path_).completeBaseName(), QStringLiteral(".json"));
}

// Never deleted: a person may want what it held.
void LatestEditsFile::moveAside(const QString& why)
{
    const QString aside = asidePath();
    if (QDir().rename(path_, aside))
        qCWarning(peerLinkLog).noquote() << "The latest edits kept in" << path_ << "could not be read (" + why
                + "); the file is moved aside as" << aside;
    else
        qCWarning(peerLinkLog).noquote() << "The latest edits kept in" << path_ << "could not be read (" + why
                + ") and cannot be moved aside";
}

} // namespace kestrow
