/*
 * Finds out whether the desktop has a program for a link scheme by reading its MIME association
 * files directly, without opening anything. desktopCanOpenLinks collects candidate entries with
 * handlersIn, from the mimeapps.list files and then the mimeinfo.cache files, and answers true
 * once isInstalled finds one of them. The order of the candidates does not affect the answer,
 * since one installed handler is enough.
 */
#include "shell/DesktopLinks.h"

#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace kestrow {

namespace {

// The desktop entries a file names for `key` in any of `sections`.
QStringList handlersIn(const QString& path, const QString& key, const QStringList& sections)
{
    QFile file(path);
    // Many of the paths tried need not exist; a file that cannot be opened simply adds no
    // handlers.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList handlers;
    bool inSection = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Strips the brackets, so "[MIME Cache]" is looked up as "MIME Cache". Keys before the
            // first wanted section are ignored.
            inSection = sections.contains(line.mid(1, line.size() - 2));
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The line "x-scheme-handler/mailto=a.desktop;b.desktop;" gives two entries; the empty
        // piece after the last semicolon is dropped. A line without an equals sign, or starting
        // with one, is passed over.
        if (inSection && equals > 0 && line.left(equals).trimmed() == key)
            handlers += line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return handlers;
}

bool isInstalled(const QString& desktopEntry, const QStringList& dataDirs)
{
    for (const QString& dir : dataDirs) {
        if (QFile::exists(dir + QStringLiteral("/applications/") + desktopEntry.trimmed()))
            return true;
    }
    return false;
}

} // namespace

bool desktopCanOpenLinks(const QString& scheme)
{
    const QString key = QStringLiteral("x-scheme-handler/") + scheme;
    const QStringList chosen{QStringLiteral("Default Applications"), QStringLiteral("Added Associations")};
    const QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    QStringList lists;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists += dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : dataDirs)
        lists += dir + QStringLiteral("/applications/mimeapps.list");
    QStringList handlers;
    for (const QString& list : lists)
        handlers += handlersIn(list, key, chosen);
    for (const QString& dir : dataDirs)
        handlers += handlersIn(dir + QStringLiteral("/applications/mimeinfo.cache"), key,
                               {QStringLiteral("MIME Cache")});
    // A list can still name a program that has been removed, so an entry counts only if its
    // desktop file exists in a data folder.
    for (const QString& handler : handlers) {
        if (isInstalled(handler, dataDirs))
            return true;
    }
    return false;
}

} // namespace kestrow
