/*
 * Builds a time-stamped name in the file's own folder and counts upwards until neither the name
 * nor a companion of it exists.
 */
#include "persistence/AsideName.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kestrow {

QString asideName(const QString& file, const QString& base, const QString& suffix, const QStringList& companions)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString stem = QFileInfo(file).dir().filePath(base + QStringLiteral("-unreadable-") + stamp);
    const auto taken = [&](const QString& name) {
        return QFileInfo::exists(name)
            || std::any_of(companions.begin(), companions.end(),
                           [&](const QString& companion) { return QFileInfo::exists(name + companion); });
    };
    QString name = stem + suffix;
    // The number goes before the suffix, so the extension survives: base "a" with suffix ".db"
    // gives "a-unreadable-<stamp>.db", then "a-unreadable-<stamp>-2.db".
    for (int n = 2; taken(name); ++n)
        name = stem + QStringLiteral("-%1").arg(n) + suffix;
    return name;
}

} // namespace kestrow
