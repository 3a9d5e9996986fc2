#include "persistence/StoreContext.h"

#include "persistence/StoreConnection.h"

#include <QCoreApplication>

#include <algorithm>

#include <sqlite3.h>

namespace kestrow {

namespace {

// The driver binds UTF-16, and SQLite takes a leading U+FEFF or U+FFFE for a
// byte-order mark: it drops it and may swap the rest. A mark in our own byte
// order in front is what it drops then, so every text is stored as given.
const QVariant& exactText(const QVariant& value, QVariant& marked)
{
    constexpr char16_t byteOrderMark = u'\uFEFF';
    constexpr char16_t swappedMark = u'\uFFFE';
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString& text = *static_cast<const QString*>(value.constData());
    if (text.isEmpty() || (text.front() != QChar(byteOrderMark) && text.front() != QChar(swappedMark)))
        return value;
    marked = QString(QChar(byteOrderMark) + text);
    return marked;
}

// What the driver binds as NULL: a null variant, and a null text or byte array.
bool isNullValue(const QVariant& value)
{
    if (value.isNull())
        return true;
    if (value.typeId() == QMetaType::QString)
        return static_cast<const QString*>(value.constData())->isNull();
    if (value.typeId() == QMetaType::QByteArray)
        return static_cast<const QByteArray*>(value.constData())->isNull();
    return false;
}

// Binds `value` to parameter `index` (from 1) as the driver would. The text or
// bytes bound must outlive the step: `value` and `marked` do.
int bindValue(sqlite3_stmt* statement, int index, const QVariant& value, QVariant& marked)
{
    if (isNullValue(value))
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(exactText(value, marked).constData());
        return sqlite3_bind_text16(statement, index, text.constData(), static_cast<int>(text.size() * sizeof(QChar)),
                                   SQLITE_STATIC);
    }
    case QMetaType::QByteArray: {
        const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
        return sqlite3_bind_blob(statement, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    default:
        return SQLITE_MISMATCH;
    }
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
    if (!m_connection) {
        fail(QSqlError(m_unavailableReason, {}, QSqlError::ConnectionError));
        return false;
    }
    QSqlError preparing;
    sqlite3_stmt* statement = m_connection->nativeStatement(sql, preparing);
    if (!statement) {
        fail(preparing);
        return false;
    }
    const auto failure = [this](const char* what, int code) {
        fail(QSqlError(QCoreApplication::translate("QSQLiteResult", what),
                       QString::fromUtf8(sqlite3_errmsg(m_connection->handle())), QSqlError::ConnectionError,
                       QString::number(code)));
        return false;
    };
    if (sqlite3_bind_parameter_count(statement) != values.size())
        return failure("Parameter count mismatch", SQLITE_RANGE);
    std::vector<QVariant> marked(static_cast<std::size_t>(values.size()));
    for (qsizetype position = 0; position < values.size(); ++position) {
        if (const int result = bindValue(statement, static_cast<int>(position + 1), values[position],
                                         marked[static_cast<std::size_t>(position)]);
            result != SQLITE_OK) {
            sqlite3_clear_bindings(statement);
            return failure("Unable to bind parameters", result);
        }
    }
    const int stepped = sqlite3_step(statement);
    // Reset at once: the texts bound are the caller's, and an open statement
    // would hold the connection's snapshot.
    const int reset = sqlite3_reset(statement);
    const bool written = stepped == SQLITE_DONE || stepped == SQLITE_ROW || failure("Unable to fetch row", reset);
    sqlite3_clear_bindings(statement);
    return written;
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
