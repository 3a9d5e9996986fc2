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
    : m_connection(connection), m_unavailableReason(std::move(unavailableReason))
{
}

StoreContext::~StoreContext()
{
    finishStatements();
    if (m_inTransaction)
        run(QStringLiteral("ROLLBACK"));
}

void StoreContext::beginWriting()
{
    finishStatements();
    m_writing = true;
    if (execute(QStringLiteral("BEGIN IMMEDIATE")))
        m_inTransaction = true;
}

void StoreContext::beginReading()
{
    finishStatements();
    if (execute(QStringLiteral("BEGIN")))
        m_inTransaction = true;
}

std::optional<StoreFailure> StoreContext::commit()
{
    finishStatements();
    if (m_inTransaction) {
        m_inTransaction = false;
        if (!m_failure) {
            if (QSqlError error; !run(QStringLiteral("COMMIT"), &error))
                fail(error);
        }
        // Ends the transaction after any failure, a failed COMMIT included.
        if (m_failure)
            run(QStringLiteral("ROLLBACK"));
    }
    std::optional<StoreFailure> failure = std::move(m_failure);
    m_failure.reset();
    if (std::exchange(m_writing, false)) {
        m_hasWritten = true;
        m_lastWriteFailure = failure;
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
    if (m_failure)
        return nullptr;
    QSqlError error;
    QSqlQuery* query = run(sql, values, count, &error);
    if (!query)
        fail(error);
    return query;
}

QSqlQuery* StoreContext::run(const QString& sql, const QVariant* values, qsizetype count, QSqlError* error)
{
    if (!m_connection) {
        if (error)
            *error = QSqlError(m_unavailableReason, {}, QSqlError::ConnectionError);
        return nullptr;
    }
    QSqlError preparing;
    QSqlQuery* query = m_connection->statement(sql, preparing);
    if (!query) {
        if (error)
            *error = preparing;
        return nullptr;
    }
    for (qsizetype position = 0; position < count; ++position) {
        QVariant marked;
        query->bindValue(static_cast<int>(position), exactText(values[position], marked));
    }
    if (std::find(m_statements.begin(), m_statements.end(), query) == m_statements.end())
        m_statements.push_back(query);
    if (!query->exec()) {
        if (error)
            *error = query->lastError();
        return nullptr;
    }
    return query;
}

bool StoreContext::write(const QString& sql, const QVariantList& values)
{
    if (m_failure)
        return false;
    RowStatement statement(*this, sql);
    for (const QVariant& value : values)
        statement.value(value);
    return statement.write();
}

sqlite3_stmt* StoreContext::nativeStatement(const QString& sql)
{
    if (m_failure)
        return nullptr;
    if (!m_connection) {
        fail(QSqlError(m_unavailableReason, {}, QSqlError::ConnectionError));
        return nullptr;
    }
    QSqlError preparing;
    sqlite3_stmt* statement = m_connection->nativeStatement(sql, preparing);
    if (!statement)
        fail(preparing);
    return statement;
}

bool StoreContext::failNative(const char* what, int code)
{
    fail(QSqlError(QCoreApplication::translate("QSQLiteResult", what),
                   QString::fromUtf8(sqlite3_errmsg(m_connection->handle())), QSqlError::ConnectionError,
                   QString::number(code)));
    return false;
}

SubmixSlotTexts* StoreContext::submixSlotTexts()
{
    return m_connection ? &m_connection->submixSlotTexts() : nullptr;
}

void StoreContext::finishStatements()
{
    for (QSqlQuery* query : m_statements)
        query->finish();
    m_statements.clear();
}

void StoreContext::fail(const QString& description)
{
    if (!m_failure)
        m_failure = StoreFailure{description};
}

void StoreContext::fail(const QSqlError& error)
{
    if (m_failure)
        return;
    m_failure = StoreFailure{error.text().trimmed(), error.nativeErrorCode().toInt()};
}

} // namespace kestrow
