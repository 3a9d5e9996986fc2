#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrow::test {

// Another program holding the store's write lock, until it goes.
class StoreWriteLock {
public:
    explicit StoreWriteLock(const QTemporaryDir& folder)
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(folder.filePath(QStringLiteral("KestrowModel.sqlite")));
        EXPECT_TRUE(other.open());
        EXPECT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    ~StoreWriteLock()
    {
        {
            QSqlDatabase other = QSqlDatabase::database(name);
            EXPECT_TRUE(QSqlQuery(other).exec(QStringLiteral("COMMIT")));
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    StoreWriteLock(const StoreWriteLock&) = delete;
    StoreWriteLock& operator=(const StoreWriteLock&) = delete;

private:
    const QString name = QStringLiteral("other program");
};

} // namespace kestrow::test
