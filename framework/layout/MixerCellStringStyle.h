#pragma once

#include "model/HardwareConnection.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace kestrow {

// A label's text with the font, colour and baseline shift of its kind.
struct StyledText {
    QString text;
    QFont font;
    std::optional<QColor> color;
    std::optional<int> baselineOffset;
};

// The texts of the device list's mixer rows: name, device id, when a mixer
// that is gone was last heard from, and that it waits for what the user gave it. Each kind takes its own value type.
namespace mixer_cell_string_style {

[[nodiscard]] StyledText name(const QString& name, HardwareConnection connection);
// "ID:  " and the id in upper-case hexadecimal without leading zeros.
[[nodiscard]] StyledText id(std::uint16_t deviceId);
// "Last Connected on Mar 5 at 3:07 PM", in the user's locale and time zone.
[[nodiscard]] StyledText lastConnectedDate(double secondsSince1970, const QLocale& locale = QLocale(),
                                           const QTimeZone& zone = QTimeZone::systemTimeZone());
// What the user gave the mixer (a name, a group) waits for the network.
[[nodiscard]] StyledText notYetOnMixer();

} // namespace mixer_cell_string_style

// Date ("MMM d") and time of day ("h:mm a") of a time stamp in seconds since 1970.
[[nodiscard]] QString formatDateToString(double secondsSince1970, const QLocale& locale = QLocale(),
                                         const QTimeZone& zone = QTimeZone::systemTimeZone());
[[nodiscard]] QString formatTimeToString(double secondsSince1970, const QLocale& locale = QLocale(),
                                         const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace kestrow
