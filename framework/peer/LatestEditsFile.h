#pragma once

#include "network/RefusalLog.h"
#include "peer/AppDevice.h"
#include "peer/EditTime.h"

#include <QJsonArray>
#include <QLatin1StringView>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kestrow {

// The file beside the store that keeps the latest edit of each thing across a
// restart ("PeerEdits.json"). A write keeps every entry read that nothing
// written since is as late an edit of its thing as, so a copy whose order does
// not hold them (its session does not hold what they made yet) drops none. A write takes the old
// file's place only once it is whole, so a kill, a full disk or a read-only
// folder leaves what was kept; a
// failing write is said once a period, and its end once. A file that cannot
// be read (damaged, too large, a folder) is moved aside whole, an entry that
// is not an edit of the thing it names, or whose times no 64-bit count of
// milliseconds holds, is left out, and either is said once.
// Neither side goes beyond the same bounds, so nothing it wrote is refused.
// Not thread-safe: its owner calls it from one thread.
class LatestEditsFile {
public:
    // The keys of an entry: the thing edited, the edit's message type and
    // record, when it was made (ms since the epoch as the user set it, which
    // older copies read), the start of this computer and time on its boot
    // clock it was made at (ms), which nobody sets, and a user's edit's stamp
    // (its maker's order clock, ms since the epoch), the stamp of the edit it
    // was made over and what its maker's own clock read when its stamp is past
    // that, which older copies ignore.
    static constexpr QLatin1StringView thingKey{"thing"};
    static constexpr QLatin1StringView typeKey{"type"};
    static constexpr QLatin1StringView recordKey{"record"};
    static constexpr QLatin1StringView timeKey{"editedAt"};
    static constexpr QLatin1StringView bootKey{"bootId"};
    static constexpr QLatin1StringView bootTimeKey{"bootTime"};
    static constexpr QLatin1StringView madeAtKey{"madeAt"};
    static constexpr QLatin1StringView madeOverKey{"madeOver"};
    static constexpr QLatin1StringView ownClockKey{"ownClock"};
    // Set on an edit this copy's user made.
    static constexpr QLatin1StringView madeHereKey{"madeHere"};

    // This computer's start, and its boot clock.
    struct Boot {
        QString id;
        std::function<qint64()> clock;
    };
    // The message type of an entry's edit; none when it names none.
    static std::optional<AppDevice::PacketType> typeOf(const QJsonObject& entry);
    // When an entry's edit was made: dated by this boot's clock when it was
    // kept in this boot, not after now, however the wall clock was set since.
    // Else of unknown time (another boot, or a copy that kept no boot time:
    // the wall clock may have been set in between), and a user's when its
    // maker stamped it, or it was kept with a boot time by a copy that wrote
    // no stamp, whose wall-clock time is its stamp then.
    // `steadyNow` and `wallNow` are this copy's clocks.
    static EditTime timeOf(const QJsonObject& entry, const QString& bootId, qint64 bootNow,
                           EditTime::SteadyClock::time_point steadyNow, qint64 wallNow);
    // The stamp of an entry's edit, a user's; none of a name the hub reported.
    static std::optional<qint64> stampOf(const QJsonObject& entry);

    // Far above the latest edits of the largest session.
    static constexpr qint64 maximumBytes = 16 * 1024 * 1024;

    LatestEditsFile(QString path, std::size_t maximumEntries, RefusalLog::Clock clock, Boot boot);

    // The entries kept, the latest `maximumEntries` of them; none when there is no file.
    std::optional<QJsonArray> read();
    // Keeps `entries`, and each entry read whose thing they hold no edit of
    // made as late; false when it cannot. Beyond the bounds the latest edits are kept.
    bool write(const QJsonArray& entries);

private:
    QString asidePath() const;
    void moveAside(const QString& why);
    QByteArray encoded(const QJsonArray& entries);
    QJsonArray withLaterRead(const QJsonArray& entries, std::vector<QString>& overtaken) const;
    // Of two entries of a thing the one ranked higher is the later, by the
    // order of edits.
    EditTime rank(const QJsonObject& entry, qint64 bootNow) const;
    std::vector<std::size_t> latestFirst(const QJsonArray& entries) const;

    const QString path_;
    const std::size_t maximumEntries_;
    const Boot boot_;
    // The entries read, by thing, but for those a write since held as late an edit of.
    std::map<QString, QJsonObject> read_;
    RefusalLog failedWrites_;
    RefusalLog leftOut_;   // writes beyond the bounds
    bool failing_ = false;
};

} // namespace kestrow
