/*
 * Converts between SQLite column values, held as QVariant, and the types the records use. Readers
 * check the stored type first and return nothing for a mismatch, because QVariant's own
 * conversions would quietly turn bad data into zero or empty text. Writers choose what to bind so
 * that absent, empty and non-finite values stay distinct or storable. Two helpers build SQL
 * fragments that pair with the readers: textColumn with text, and deviceIDCondition with deviceID.
 */
#include "persistence/StoredValue.h"

#include <QByteArray>
#include <QMetaType>
#include <QStringDecoder>

#include <cmath>

namespace kestrow::stored {

std::optional<std::int64_t> integer64(const QVariant& value)
{
    if (value.isNull() || value.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return value.toLongLong();
}

// An integer is accepted as well, so 3 reads as 3.0; text and blobs are not.
std::optional<double> real(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::Double)
        return value.toDouble();
    if (value.typeId() == QMetaType::LongLong)
        return static_cast<double>(value.toLongLong());
    return std::nullopt;
}

// SQLite stores NaN as NULL, which a NOT NULL column refuses. The fallback is returned unchecked,
// so it must be finite itself.
QVariant realValue(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

std::optional<QString> text(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    // Bytes are what textColumn yields for a text. Stateless decoding also makes a sequence cut
    // off at the end an error, so damaged UTF-8 gives nothing, not replacement characters.
    if (value.typeId() == QMetaType::QByteArray) {
        // A leading U+FEFF is part of the name, not a mark to skip.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString decoded = decoder(value.toByteArray());
        if (decoder.hasError())
            return std::nullopt;
        return decoded;
    }
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool startsLikeByteOrderMark(const QString& text)
{
    return !text.isEmpty() && (text.front() == QChar(u'\uFEFF') || text.front() == QChar(u'\uFFFE'));
}

// A genuine blob becomes the integer 0, which text() rejects; otherwise it would pass for a text
// cast to bytes. The column is spliced into the SQL, so it must come from code, never from data.
QString textColumn(const char* column)
{
    return QStringLiteral("CASE typeof(%1) WHEN 'text' THEN CAST(%1 AS BLOB) WHEN 'blob' THEN 0 ELSE %1 END")
        .arg(QLatin1StringView(column));
}

// Qt binds a null QString as SQL NULL, so it is swapped for an empty, non-null one.
QVariant textValue(const QString& text)
{
    if (text.isNull())
        return QStringLiteral("");
    return text;
}

std::vector<QString> texts(QSqlQuery* query)
{
    std::vector<QString> values;
    while (query && query->next()) {
        if (std::optional<QString> value = text(query->value(0)))
            values.push_back(std::move(*value));
    }
    return values;
}

QVariant nullableText(const std::optional<QString>& text)
{
    return text ? textValue(*text) : QVariant(QMetaType::fromType<QString>());
}

// Accepts only the plain decimal form, giving each number one spelling: "0" and "65535" pass,
// "007" and "+7" do not. Five digits at most keep toUInt from overflowing, and "65536" falls to
// the range check.
std::optional<std::uint16_t> deviceID(const QVariant& value)
{
    const std::optional<QString> digits = text(value);
    if (!digits || digits->isEmpty() || digits->size() > 5 || (digits->size() > 1 && digits->front() == QLatin1Char('0')))
        return std::nullopt;
    for (const QChar character : *digits) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return std::nullopt;
    }
    const uint number = digits->toUInt();
    if (number > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(number);
}

// States the rule of deviceID in SQL; change both together, or a query will select rows the reader
// refuses.
QString deviceIDCondition(const char* column)
{
    return QStringLiteral("typeof(%1) = 'text' AND %1 <> '' AND %1 NOT GLOB '*[^0-9]*' AND length(%1) <= 5 "
                          "AND (%1 = '0' OR %1 NOT GLOB '0*') AND CAST(%1 AS INTEGER) <= 65535")
        .arg(QLatin1StringView(column));
}

QVariant firmwareBytes(const std::optional<Firmware>& firmware)
{
    if (!firmware)
        return QVariant(QMetaType::fromType<QByteArray>());
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(firmware->major);
    bytes[1] = static_cast<char>(firmware->minor);
    return bytes;
}

// The outer optional says whether the value was readable, the inner whether there is a firmware.
// NULL therefore needs in_place, since a plain nullopt would mean unreadable. Bytes past the
// second are ignored.
std::optional<std::optional<Firmware>> firmware(const QVariant& value)
{
    if (value.isNull())
        return std::optional<std::optional<Firmware>>(std::in_place);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = value.toByteArray();
    if (bytes.size() < 2)
        return std::nullopt;
    return std::optional<Firmware>(Firmware(static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1])));
}

} // namespace kestrow::stored
