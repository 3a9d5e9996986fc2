#include "persistence/RowStatement.h"

#include "persistence/StoreContext.h"
#include "persistence/StoredValue.h"
#include "persistence/SubmixSlotTexts.h"

#include <cmath>

#include <sqlite3.h>

namespace kestrow {

RowStatement::RowStatement(StoreContext& context, const QString& sql)
    : m_context(context), m_statement(context.nativeStatement(sql))
{
    if (m_statement)
        m_parameterCount = sqlite3_bind_parameter_count(m_statement);
    m_texts.reserve(static_cast<std::size_t>(m_parameterCount));
}

int RowStatement::nextIndex()
{
    ++m_listed;
    return m_statement && m_listed <= m_parameterCount ? m_listed : 0;
}

void RowStatement::bound(int result)
{
    if (result != SQLITE_OK && m_bindFailure == SQLITE_OK)
        m_bindFailure = result;
}

void RowStatement::bindNull()
{
    if (const int index = nextIndex())
        bound(sqlite3_bind_null(m_statement, index));
}

void RowStatement::bindText(const QString& value)
{
    const int index = nextIndex();
    if (!index)
        return;
    // Kept until the row is written: a derived text is gone once listed.
    if (stored::startsLikeByteOrderMark(value))
        m_texts.push_back(QChar(u'\uFEFF') + value);
    else
        m_texts.push_back(value);
    const QString& kept = m_texts.back();
    // A null pointer would bind NULL.
    const void* units = kept.isNull() ? static_cast<const void*>(u"") : static_cast<const void*>(kept.constData());
    bound(sqlite3_bind_text16(m_statement, index, units,
                              static_cast<int>(kept.size() * sizeof(QChar)), SQLITE_STATIC));
}

void RowStatement::bindBytes(const QByteArray& value)
{
    const int index = nextIndex();
    if (!index)
        return;
    m_bytes.push_back(value);
    const QByteArray& kept = m_bytes.back();
    bound(sqlite3_bind_blob(m_statement, index, kept.constData(), static_cast<int>(kept.size()), SQLITE_STATIC));
}

void RowStatement::bindExact(const QString& value)
{
    if (value.isNull())
        bindNull();
    else
        bindText(value);
}

void RowStatement::bindDouble(double value)
{
    if (const int index = nextIndex())
        bound(sqlite3_bind_double(m_statement, index, value));
}

void RowStatement::text(const QString& value)
{
    bindText(value);
}

void RowStatement::nullableText(const std::optional<QString>& value)
{
    if (value)
        bindText(*value);
    else
        bindNull();
}

void RowStatement::integer(std::int64_t value)
{
    if (const int index = nextIndex())
        bound(sqlite3_bind_int64(m_statement, index, value));
}

void RowStatement::nullableInteger(const std::optional<std::int64_t>& value)
{
    if (value)
        integer(*value);
    else
        bindNull();
}

void RowStatement::real(double value, double fallback)
{
    bindDouble(std::isfinite(value) ? value : fallback);
}

void RowStatement::firmware(const std::optional<Firmware>& value)
{
    if (!value)
        return bindNull();
    const char bytes[] = {static_cast<char>(value->major), static_cast<char>(value->minor)};
    if (const int index = nextIndex())
        bound(sqlite3_bind_blob(m_statement, index, bytes, sizeof bytes, SQLITE_TRANSIENT));
}

void RowStatement::submixSlots(const Submix& submix)
{
    SubmixSlotTexts* texts = m_context.submixSlotTexts();
    bindBytes(texts ? texts->textOf(submix) : SubmixSlotTexts::textOf(submix.slotList));
}

void RowStatement::value(const QVariant& value)
{
    switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
    case QMetaType::UnknownType:
        return bindNull();
    case QMetaType::QString:
        return bindExact(*static_cast<const QString*>(value.constData()));
    case QMetaType::QByteArray: {
        const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
        return bytes.isNull() ? bindNull() : bindBytes(bytes);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return bindDouble(value.toDouble());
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
        return integer(value.toLongLong());
    default:
        nextIndex();
        bound(SQLITE_MISMATCH);
    }
}

bool RowStatement::write()
{
    const int listed = m_listed;
    const int bindFailure = m_bindFailure;
    m_listed = 0;
    m_bindFailure = SQLITE_OK;
    bool written = false;
    if (!m_statement || m_context.hasFailed()) {
    } else if (listed != m_parameterCount) {
        m_context.failNative("Parameter count mismatch", SQLITE_RANGE);
    } else if (bindFailure != SQLITE_OK) {
        m_context.failNative("Unable to bind parameters", bindFailure);
    } else {
        const int stepped = sqlite3_step(m_statement);
        // Reset at once: an open statement would hold the connection's snapshot.
        const int reset = sqlite3_reset(m_statement);
        written = stepped == SQLITE_DONE || stepped == SQLITE_ROW || m_context.failNative("Unable to fetch row", reset);
    }
    if (m_statement)
        sqlite3_clear_bindings(m_statement);
    m_texts.clear();
    m_bytes.clear();
    return written;
}

} // namespace kestrow
