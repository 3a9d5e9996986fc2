#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrow::test {

// Another program holding the store's write lock, until it goes. One that
// holds it `exclusively` keeps readers out as well; it can take it only while
// no other connection has the store open.
class StoreWriteLock {
public:
    enum class Reach { writes, exclusively };

    explicit StoreWriteLock(const QTemporaryDir& folder, Reach reach = Reach::writes)
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(folder.filePath(QStringLiteral("KestrowModel.sqlite")));
        EXPECT_TRUE(other.open());
        if (reach == Reach::exclusively) {
            EXPECT_TRUE(QSqlQuery(other).exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
        }
        EXPECT_TRUE(QSqlQuery(other).exec(reach == Reach::exclusively ? QStringLiteral("BEGIN EXCLUSIVE")
                                                                       : QStringLiteral("BEGIN IMMEDIATE")));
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
