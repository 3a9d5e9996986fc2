/*
 * Copies a data folder's store and edits file when constructed, and on putBack() replaces whatever
 * the folder holds by then with those copies. The store is copied through SQLite into a temporary
 * folder, the edits file is held in memory.
 */
#include "support/DiskAtKill.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace kestrow::test {

namespace {
const QString storeName = QStringLiteral("KestrowModel.sqlite");
const QString editsName = QStringLiteral("PeerEdits.json");
}

DiskAtKill::DiskAtKill(const QString& folder) : folder_(folder)
{
    const QDir dir(folder_);
    if (QFile::exists(dir.filePath(storeName))) {
        const QString connection = QStringLiteral("disk at kill ") + folder_;
        {
            // The inner scope ends the database and query objects before removeDatabase(), which
            // needs the connection to be out of use.
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            database.setDatabaseName(dir.filePath(storeName));
            // A save under way holds the store's write lock; a reader sees the last one committed.
            database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20000"));
            if (database.open()) {
                QSqlQuery query(database);
                query.prepare(QStringLiteral("VACUUM INTO ?"));
                query.addBindValue(kept_.filePath(storeName));
                storeKept_ = query.exec();
            }
            // Reached only when a store exists. Without one, whole_ stays true and storeKept_
            // false, so putBack() removes a store written later.
            whole_ = storeKept_;
            database.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    QFile edits(dir.filePath(editsName));
    if (edits.open(QIODevice::ReadOnly))
        edits_ = edits.readAll();
}

void DiskAtKill::putBack() const
{
    if (!whole_)
        return;
    const QDir dir(folder_);
    // The wildcards also catch files SQLite keeps beside the store, such as a "-wal", which must
    // not meet the older copy. Removal comes first because QFile::copy() does not overwrite.
    for (const QString& leftOver : dir.entryList({storeName + QLatin1Char('*'), editsName + QLatin1Char('*')}, QDir::Files))
        QFile::remove(dir.filePath(leftOver));
    if (storeKept_)
        QFile::copy(kept_.filePath(storeName), dir.filePath(storeName));
    if (edits_) {
        QFile edits(dir.filePath(editsName));
        if (edits.open(QIODevice::WriteOnly))
            edits.write(*edits_);
    }
}

} // namespace kestrow::test
