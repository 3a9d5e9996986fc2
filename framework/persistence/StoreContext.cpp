/*
 * Runs a task's statements inside one transaction and remembers the first thing that went wrong. A
 * begin call opens the transaction, execute() and write() do nothing once failure_ is set, and
 * commit() reads failure_ to choose between COMMIT and ROLLBACK before clearing it for the next
 * round. The prepared queries belong to the connection; the context only notes which ones it ran,
 * so that it can reset them before a transaction starts or ends. Beneath execute(), run() ignores
 * failure_, which is what lets a ROLLBACK through after a failure.
 */
#include "persistence/StoreContext.h"

#include "persistence/RowStatement.h"
#include "persistence/StoreConnection.h"
#include "persistence/StoredValue.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

#include <sqlite3.h>

namespace kestrow {

namespace {

// The driver binds UTF-16: a text that starts like a byte-order mark is bound
// behind one of our own (see stored::startsLikeByteOrderMark).
const QVariant& exactText(const QVariant& value, QVariant& marked)
{
    // The result refers either to `value` or to `marked`, so both must live until the bind is
    // done. A marked text grows by one character: four become five.
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString& text = *static_cast<const QString*>(value.constData());
    if (!stored::startsLikeByteOrderMark(text))
        return value;
    marked = QString(QChar(u'\uFEFF') + text);
    return marked;
}

} // namespace

StoreContext::StoreContext(StoreConnection* connection, QString unavailableReason)
    : connection_(connection), unavailableReason_(std::move(unavailableReason))
{
}

StoreContext::~StoreContext()
{
    finishStatements();
    // Reached when the task never called commit(): its writes are dropped. With execute() an
    // earlier failure would skip the ROLLBACK.
    if (inTransaction_)
        run(QStringLiteral("ROLLBACK"));
}

void StoreContext::beginWriting()
{
    finishStatements();
    // Set before BEGIN, so that a write that never got its lock is still recorded by commit() as
    // the last write, with its failure.
    writing_ = true;
    if (execute(QStringLiteral("BEGIN IMMEDIATE")))
        inTransaction_ = true;
}

void StoreContext::beginReading()
{
    finishStatements();
    if (execute(QStringLiteral("BEGIN")))
        inTransaction_ = true;
}

std::optional<StoreFailure> StoreContext::commit()
{
    finishStatements();
    if (inTransaction_) {
        inTransaction_ = false;
        if (!failure_) {
            if (QSqlError error; !run(QStringLiteral("COMMIT"), &error))
                fail(error);
        }
        // Ends the transaction after any failure, a failed COMMIT included.
        if (failure_)
            run(QStringLiteral("ROLLBACK"));
    }
    std::optional<StoreFailure> failure = std::move(failure_);
    // Moving from an optional leaves it engaged, so without the reset the next transaction would
    // start out failed.
    failure_.reset();
    // Only a write transaction updates the last write's outcome; a read in between leaves it as it
    // was.
    if (std::exchange(writing_, false)) {
        hasWritten_ = true;
        lastWriteFailure_ = failure;
    }
    return failure;
}

QSqlQuery* StoreContext::execute(const QString& sql, std::initializer_list<QVariant> values)
{
    return execute(sql, values.begin(), static_cast<qsizetype>(values.size()));
}

QSqlQuery* StoreContext::execute(const QString& sql, const QVariantList& values)
{
    return execute(sql, values.constData(), values.size());
}

QSqlQuery* StoreContext::execute(const QString& sql, const QVariant* values, qsizetype count)
{
    if (failure_)
        return nullptr;
    QSqlError error;
    QSqlQuery* query = run(sql, values, count, &error);
    if (!query)
        fail(error);
    return query;
}

QSqlQuery* StoreContext::run(const QString& sql, const QVariant* values, qsizetype count, QSqlError* error)
{
    if (!connection_) {
        if (error)
            *error = QSqlError(unavailableReason_, {}, QSqlError::ConnectionError);
        return nullptr;
    }
    QSqlError preparing;
    QSqlQuery* query = connection_->statement(sql, preparing);
    if (!query) {
        if (error)
            *error = preparing;
        return nullptr;
    }
    for (qsizetype position = 0; position < count; ++position) {
        QVariant marked;
        query->bindValue(static_cast<int>(position), exactText(values[position], marked));
    }
    // The connection returns the same query for the same SQL, so it is noted once however often it
    // runs. Noting it before exec() means a statement that fails is reset too.
    if (std::find(statements_.begin(), statements_.end(), query) == statements_.end())
        statements_.push_back(query);
    if (!query->exec()) {
        if (error)
            *error = query->lastError();
        return nullptr;
    }
    return query;
}

bool StoreContext::write(const QString& sql, const QVariantList& values)
{
    if (failure_)
        return false;
    RowStatement statement(*this, sql);
    for (const QVariant& value : values)
        statement.value(value);
    return statement.write();
}

sqlite3_stmt* StoreContext::nativeStatement(const QString& sql)
{
    if (failure_)
        return nullptr;
    if (!connection_) {
        fail(QSqlError(unavailableReason_, {}, QSqlError::ConnectionError));
        return nullptr;
    }
    QSqlError preparing;
    sqlite3_stmt* statement = connection_->nativeStatement(sql, preparing);
    if (!statement)
        fail(preparing);
    return statement;
}

bool StoreContext::failNative(const char* what, int code)
{
    // Needs a connection, and must come before any other call on its handle, since
    // sqlite3_errmsg() describes only the latest one.
    fail(QSqlError(QCoreApplication::translate("QSQLiteResult", what),
                   QString::fromUtf8(sqlite3_errmsg(connection_->handle())), QSqlError::ConnectionError,
                   QString::number(code)));
    return false;
}

SubmixSlotTexts* StoreContext::submixSlotTexts()
{
    return connection_ ? &connection_->submixSlotTexts() : nullptr;
}

void StoreContext::finishStatements()
{
    for (QSqlQuery* query : statements_)
        query->finish();
    statements_.clear();
}

void StoreContext::fail(const QString& description)
{
    // A later failure is often just a consequence of the first, so the first is kept. The code
    // stays 0 here.
    if (!failure_)
        failure_ = StoreFailure{description};
}

void StoreContext::fail(const QSqlError& error)
{
    if (failure_)
        return;
    // An error without a numeric native code, such as the unavailable store's, gives 0; "13" gives
    // 13.
    failure_ = StoreFailure{error.text().trimmed(), error.nativeErrorCode().toInt()};
}

} // namespace kestrow
