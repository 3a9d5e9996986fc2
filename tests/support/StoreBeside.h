#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>

namespace kestrow::test {

// The first value `sql` finds in the store of `folder`, read through a
// connection of its own beside the system's, as another program would; none
// when it finds none (or the store cannot be read).
inline std::optional<QVariant> storedValue(const QTemporaryDir& folder, const QString& sql)
{
    std::optional<QVariant> found;
    const QString connection = QStringLiteral("beside the system");
    {
        QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        store.setDatabaseName(folder.filePath(QStringLiteral("KestrowModel.sqlite")));
        if (store.open()) {
            QSqlQuery query(store);
            if (query.exec(sql) && query.next())
                found = query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return found;
}

// The stored name of the mixer `id`; empty when none is stored.
inline QString storedMixerName(const QTemporaryDir& folder, std::uint16_t id)
{
    return storedValue(folder, QStringLiteral("SELECT name FROM MixerMO WHERE id = '%1'").arg(id))
        .value_or(QVariant())
        .toString();
}

} // namespace kestrow::test
