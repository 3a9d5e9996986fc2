#pragma once

#include "network/RefusalLog.h"

#include <QJsonArray>
#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace kestrow {

// The file beside the store that keeps the latest edit of each thing across a
// restart ("PeerEdits.json"). A write takes the old file's place only once it
// is whole, so a full disk or a read-only folder leaves what was kept; a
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

    LatestEditsFile(QString path, std::size_t maximumEntries, RefusalLog::Clock clock);

    // The entries kept, at most `maximumEntries`; none when there is no file.
    std::optional<QJsonArray> read();
    // Keeps `entries` in place of what the file held; false when it cannot.
    // Beyond the bounds the latest edits are kept.
    bool write(const QJsonArray& entries);

private:
    QString asidePath() const;
    void moveAside(const QString& why);
    QByteArray encoded(const QJsonArray& entries);

    const QString path_;
    const std::size_t maximumEntries_;
    RefusalLog failedWrites_;
    RefusalLog leftOut_;   // writes beyond the bounds
    bool failing_ = false;
};

} // namespace kestrow
