#pragma once

#include "network/RefusalLog.h"

#include <QJsonArray>
#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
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
// is not an edit of the thing it names is left out, and either is said once.
// Neither side goes beyond the same bounds, so nothing it wrote is refused.
// Not thread-safe: its owner calls it from one thread.
class LatestEditsFile {
public:
    // The keys of an entry: the thing edited, the edit's message type and
    // record, and when it was made (ms since the epoch).
    static constexpr QLatin1StringView thingKey{"thing"};
    static constexpr QLatin1StringView typeKey{"type"};
    static constexpr QLatin1StringView recordKey{"record"};
    static constexpr QLatin1StringView timeKey{"editedAt"};

    // Far above the latest edits of the largest session.
    static constexpr qint64 maximumBytes = 16 * 1024 * 1024;

    // `wallClock` gives ms since the epoch as the user set it.
    LatestEditsFile(QString path, std::size_t maximumEntries, RefusalLog::Clock clock,
                    std::function<qint64()> wallClock);

    // The entries kept, the latest `maximumEntries` of them; none when there is no file.
    // A time after now is read as now, as a peer's is.
    std::optional<QJsonArray> read();
    // Keeps `entries`, and each entry read whose thing they hold no edit of
    // made as late; false when it cannot. Beyond the bounds the latest edits are kept.
    bool write(const QJsonArray& entries);

private:
    QString asidePath() const;
    void moveAside(const QString& why);
    QByteArray encoded(const QJsonArray& entries);
    QJsonArray withLaterRead(const QJsonArray& entries, std::vector<QString>& overtaken) const;

    const QString path_;
    const std::size_t maximumEntries_;
    const std::function<qint64()> wallClock_;
    // The entries read, by thing, but for those a write since held as late an edit of.
    std::map<QString, QJsonObject> read_;
    RefusalLog failedWrites_;
    RefusalLog leftOut_;   // writes beyond the bounds
    bool failing_ = false;
};

} // namespace kestrow
