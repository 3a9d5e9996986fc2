/*
 * Reads names straight from a copy's SQLite file over a read-only Qt connection that lasts for one
 * query. The mixer and channel lookups choose the table and key and leave the rest to
 * storedNames(), whose list is empty both when no row matches and when the store cannot be opened
 * or queried.
 */
#pragma once

#include "support/HeadlessCopy.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace kestrow::test {

// The names `query` selects for `key` in a copy's store, read beside the copy.
inline QStringList storedNames(const Copy& copy, const QString& query, const QVariant& key)
{
    QStringList names;
    const QString connection = QStringLiteral("stored-names");
    {
        // The inner scope destroys the query and the database handle before removeDatabase(),
        // which Qt requires to come after their last use.
        QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        store.setDatabaseName(copy.filePath(QStringLiteral("KestrowModel.sqlite")));
        store.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (store.open()) {
            QSqlQuery select(store);
            select.prepare(query);
            select.addBindValue(key);
            if (select.exec()) {
                while (select.next())
                    names << select.value(0).toString();
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return names;
}

inline QStringList storedMixerNames(const Copy& copy, int id)
{
    return storedNames(copy, QStringLiteral("SELECT name FROM MixerMO WHERE id = ?"), QString::number(id));
}

inline QStringList storedChannelNames(const Copy& copy, int channel)
{
    return storedNames(copy, QStringLiteral("SELECT name FROM InputChannelMO WHERE channelNumber = ?"), channel);
}

} // namespace kestrow::test
