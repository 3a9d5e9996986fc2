/*
 * Builds the styled texts of a mixer row, each with its own font size, slant, colour and baseline
 * shift. Time stamps pass through one conversion to a zoned date-time before the locale formats
 * them, so date and time agree.
 */
#include "layout/MixerCellStringStyle.h"

#include <QDateTime>

#include <cmath>

namespace kestrow {

namespace {

QFont systemFont(qreal points, bool italic)
{
    // Family and weight come from the application's default font.
    QFont font;
    font.setPointSizeF(points);
    font.setItalic(italic);
    return font;
}

// The platform's light text colour: white at 60 %.
QColor lightText() { return QColor::fromRgbF(1, 1, 1, 0.6f); }

QDateTime dateTimeOf(double secondsSince1970, const QTimeZone& zone)
{
    // Rounds to the nearest millisecond, where a plain cast would cut off: 1.9996 s becomes 2000
    // ms, not 1999.
    const auto ms = static_cast<qint64>(std::llround(secondsSince1970 * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

} // namespace

namespace mixer_cell_string_style {

StyledText name(const QString& name, HardwareConnection connection)
{
    if (connection == HardwareConnection::connected)
        return {name, systemFont(15, false), QColor(Qt::white), std::nullopt};
    return {name, systemFont(15, true), lightText(), std::nullopt};
}

StyledText id(std::uint16_t deviceId)
{
    // An id of 171 reads "ID:  AB"; only the digits pass through toUpper().
    return {QStringLiteral("ID:  ") + QString::number(deviceId, 16).toUpper(), systemFont(12, false), lightText(), 3};
}

StyledText lastConnectedDate(double secondsSince1970, const QLocale& locale, const QTimeZone& zone)
{
    return {QStringLiteral("Last Connected on ") + formatDateToString(secondsSince1970, locale, zone) + QStringLiteral(" at ")
                + formatTimeToString(secondsSince1970, locale, zone),
            systemFont(11, true), std::nullopt, 5};
}

StyledText notYetOnMixer()
{
    return {QStringLiteral("Not yet on the mixer: no network"), systemFont(11, true), QColor(255, 190, 60), 5};
}

} // namespace mixer_cell_string_style

QString formatDateToString(double secondsSince1970, const QLocale& locale, const QTimeZone& zone)
{
    return locale.toString(dateTimeOf(secondsSince1970, zone), QStringLiteral("MMM d"));
}

QString formatTimeToString(double secondsSince1970, const QLocale& locale, const QTimeZone& zone)
{
    // AP makes h count in twelve hours, so 13:05 reads 1:05 with the locale's PM text.
    return locale.toString(dateTimeOf(secondsSince1970, zone), QStringLiteral("h:mm AP"));
}

} // namespace kestrow
