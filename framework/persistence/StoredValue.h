#pragma once

#include "model/Firmware.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <concepts>
#include <cstdint>
#include <utility>
#include <optional>
#include <vector>

// Reading and writing the store's column values. A reader gives no value for
// NULL, for a value of another type and for a number out of range, so a stored
// object that breaks the rules is found out instead of read as something else.
namespace kestrow::stored {

// An INTEGER value.
std::optional<std::int64_t> integer64(const QVariant& value);

template <std::integral T>
std::optional<T> integer(const QVariant& value)
{
    const std::optional<std::int64_t> number = integer64(value);
    if (!number || !std::in_range<T>(*number))
        return std::nullopt;
    return static_cast<T>(*number);
}

std::optional<double> real(const QVariant& value);
// A REAL as stored: SQLite keeps NaN as NULL and infinities are no level or time,
// so a value that is not finite is stored as `fallback`.
QVariant realValue(double value, double fallback = 0);
// A TEXT value; also one selected as its UTF-8 bytes, which is how every text is
// read (see textColumn): SQLite turns U+FFFE and U+FFFF into U+FFFD on the way
// to UTF-16.
std::optional<QString> text(const QVariant& value);
// The expression that selects the text column `column` as its UTF-8 bytes, a
// blob stored there as 0 (no text) and anything else as it is.
QString textColumn(const char* column);
// SQLite takes a leading U+FEFF or U+FFFE of a UTF-16 text for a byte-order
// mark: it drops it and may swap the rest. A mark in our own byte order put in
// front of such a text is what it drops then, so the text is stored as given.
bool startsLikeByteOrderMark(const QString& text);
// A text as stored: never NULL, also for a null QString (Qt binds those as NULL).
// The context binds every text exactly as given, also one that starts with what
// looks like a byte-order mark.
QVariant textValue(const QString& text);
// NULL for an absent text.
QVariant nullableText(const std::optional<QString>& text);

// The first column of every row of `query` that is a text (see textColumn).
std::vector<QString> texts(QSqlQuery* query);

// A device id or mixer id kept as decimal text, as this program writes it:
// digits only, 0-65535, no leading zero. Another spelling of the same number
// ("0257") is no id, so that one id never reads as two mixers.
std::optional<std::uint16_t> deviceID(const QVariant& value);
// The same as an SQL condition on `column`: true where deviceID() reads one.
QString deviceIDCondition(const char* column);

// A version as two bytes, major then minor; NULL when absent.
QVariant firmwareBytes(const std::optional<Firmware>& firmware);
// Absent for NULL; no value at all for fewer than two bytes. Bytes past the
// second are ignored.
std::optional<std::optional<Firmware>> firmware(const QVariant& value);

} // namespace kestrow::stored
