#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

// Strict readers over Qt's lax JSON: a missing key, a value of the wrong type or
// a number outside the target type gives no value, so a decode fails whole.
namespace kestrow::json {

template <std::integral T>
std::optional<T> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    // The exclusive upper bound 2^digits is exact in a double, unlike max() for 64 bits.
    const double upperBound = std::ldexp(1.0, std::numeric_limits<T>::digits);
    if (number < static_cast<double>(std::numeric_limits<T>::min()) || number >= upperBound)
        return std::nullopt;
    return static_cast<T>(number);
}

template <std::integral T>
std::optional<T> integer(const QJsonObject& object, const QString& key)
{
    return integer<T>(object.value(key));
}

inline std::optional<double> number(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// The text as every encoding can hold it: a lone UTF-16 surrogate (JSON may
// escape one, "\ud800") becomes U+FFFD, so that the store and the copies keep
// the very text the session holds.
inline QString wellFormed(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (!unit.isSurrogate())
            continue;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// A text value, well formed.
inline std::optional<QString> string(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return wellFormed(value.toString());
}

inline std::optional<bool> boolean(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

inline std::optional<QJsonArray> array(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    return value.toArray();
}

inline std::optional<QJsonObject> object(const QJsonObject& parent, const QString& key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

} // namespace kestrow::json
