/*
 * Binds one row after another to a single SQLite statement and runs it. Each listing call takes
 * the next parameter, counting even when nothing can be bound, and the first bind error is
 * remembered instead of returned. write() then runs the statement only if the count is right and
 * no bind failed, and clears the listed values for the next row. Texts and most blobs stay in the
 * object until then, because SQLite is given pointers to them.
 */
#include "persistence/RowStatement.h"

#include "persistence/StoreContext.h"
#include "persistence/StoredValue.h"
#include "persistence/SubmixSlotTexts.h"

#include <cmath>

#include <sqlite3.h>

namespace kestrow {

RowStatement::RowStatement(StoreContext& context, const QString& sql)
    : context_(context), statement_(context.nativeStatement(sql))
{
    if (statement_)
        parameterCount_ = sqlite3_bind_parameter_count(statement_);
    // A text is stored only when it has a parameter, so this capacity is enough for a row.
    texts_.reserve(static_cast<std::size_t>(parameterCount_));
}

int RowStatement::nextIndex()
{
    ++listed_;
    // SQLite counts parameters from 1, which leaves 0 free to mean none.
    return statement_ && listed_ <= parameterCount_ ? listed_ : 0;
}

void RowStatement::bound(int result)
{
    if (result != SQLITE_OK && bindFailure_ == SQLITE_OK)
        bindFailure_ = result;
}

void RowStatement::bindNull()
{
    if (const int index = nextIndex())
        bound(sqlite3_bind_null(statement_, index));
}

void RowStatement::bindText(const QString& value)
{
    // sqlite3_bind_text16 takes a leading byte order mark as a marker and strips it, so a text
    // that starts like one gets another in front for SQLite to remove.
    const int index = nextIndex();
    if (!index)
        return;
    // Kept until the row is written: a derived text is gone once listed.
    if (stored::startsLikeByteOrderMark(value))
        texts_.push_back(QChar(u'\uFEFF') + value);
    else
        texts_.push_back(value);
    const QString& kept = texts_.back();
    // A null pointer would bind NULL.
    const void* units = kept.isNull() ? static_cast<const void*>(u"") : static_cast<const void*>(kept.constData());
    bound(sqlite3_bind_text16(statement_, index, units,
                              static_cast<int>(kept.size() * sizeof(QChar)), SQLITE_STATIC));
}

void RowStatement::bindBytes(const QByteArray& value)
{
    const int index = nextIndex();
    if (!index)
        return;
    bytes_.push_back(value);
    const QByteArray& kept = bytes_.back();
    bound(sqlite3_bind_blob(statement_, index, kept.constData(), static_cast<int>(kept.size()), SQLITE_STATIC));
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
        bound(sqlite3_bind_double(statement_, index, value));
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
        bound(sqlite3_bind_int64(statement_, index, value));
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
    // SQLite would store NaN as NULL, so a value that is not finite is replaced first.
    bindDouble(std::isfinite(value) ? value : fallback);
}

void RowStatement::firmware(const std::optional<Firmware>& value)
{
    if (!value)
        return bindNull();
    // This array is gone when the method returns, so SQLITE_TRANSIENT has SQLite copy it;
    // bindBytes() keeps its blobs in bytes_ instead.
    const char bytes[] = {static_cast<char>(value->major), static_cast<char>(value->minor)};
    if (const int index = nextIndex())
        bound(sqlite3_bind_blob(statement_, index, bytes, sizeof bytes, SQLITE_TRANSIENT));
}

void RowStatement::submixSlots(const Submix& submix)
{
    SubmixSlotTexts* texts = context_.submixSlotTexts();
    bindBytes(texts ? texts->textOf(submix) : SubmixSlotTexts::textOf(submix.slotList));
}

void RowStatement::value(const QVariant& value)
{
    // In Qt 6 a variant holding a null string or byte array is not null itself, so those cases
    // check again.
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
        // The parameter is still counted, so write() reports the type mismatch and not a wrong
        // count.
        nextIndex();
        bound(SQLITE_MISMATCH);
    }
}

bool RowStatement::write()
{
    // Taken and reset up front so that the next row starts from zero whichever path is taken
    // below.
    const int listed = listed_;
    const int bindFailure = bindFailure_;
    listed_ = 0;
    bindFailure_ = SQLITE_OK;
    bool written = false;
    if (!statement_ || context_.hasFailed()) {
    } else if (listed != parameterCount_) {
        context_.failNative("Parameter count mismatch", SQLITE_RANGE);
    } else if (bindFailure != SQLITE_OK) {
        context_.failNative("Unable to bind parameters", bindFailure);
    } else {
        const int stepped = sqlite3_step(statement_);
        // Reset at once: an open statement would hold the connection's snapshot.
        const int reset = sqlite3_reset(statement_);
        // sqlite3_reset returns the error of the step before it, so its code describes the
        // failure.
        written = stepped == SQLITE_DONE || stepped == SQLITE_ROW || context_.failNative("Unable to fetch row", reset);
    }
    // The bindings are cleared before the buffers they point into are released.
    if (statement_)
        sqlite3_clear_bindings(statement_);
    texts_.clear();
    bytes_.clear();
    return written;
}

} // namespace kestrow
