/*
 * Writes a firmware version as a JSON object and reads it back.
 */
#include "model/Firmware.h"

#include "model/JsonDecoding.h"

#include <QJsonObject>

namespace kestrow {

QJsonValue Firmware::toJson() const
{
    return QJsonObject{{"major", major}, {"minor", minor}};
}

std::optional<Firmware> Firmware::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto majorVersion = json::integer<std::uint8_t>(object, "major");
    const auto minorVersion = json::integer<std::uint8_t>(object, "minor");
    // Both parts are required, so a lone major gives nullopt and is not read as version major.0.
    if (!majorVersion || !minorVersion)
        return std::nullopt;
    return Firmware(*majorVersion, *minorVersion);
}

} // namespace kestrow
