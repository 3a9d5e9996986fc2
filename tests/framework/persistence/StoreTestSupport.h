#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "support/LogCapture.h"

namespace kestrow::test {

// A connection of the test's own to a store file, for looking behind the store's
// back and for writing what the program never would.
class RawStore {
public:
    explicit RawStore(const QString& path)
        : name_(QStringLiteral("raw-%1").arg(reinterpret_cast<quintptr>(this)))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        database.setDatabaseName(path);
        EXPECT_TRUE(database.open()) << database.lastError().text().toStdString();
    }
    ~RawStore()
    {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;

    // Runs `sql` and returns the first column of every row.
    QVariantList column(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery query(QSqlDatabase::database(name_));
        query.prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        if (!query.exec()) {
            ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
            return {};
        }
        QVariantList result;
        while (query.next())
            result << query.value(0);
        return result;
    }
    QVariant value(const QString& sql, const QVariantList& values = {})
    {
        const QVariantList rows = column(sql, values);
        return rows.isEmpty() ? QVariant() : rows.first();
    }
    void run(const QString& sql, const QVariantList& values = {}) { column(sql, values); }

private:
    QString name_;
};

} // namespace kestrow::test
