/*
 * Turns a device record into JSON and back, and checks the type byte of a peer frame. Four
 * optional fields travel; connection and lastResponseTime do not, so a decoded record carries the
 * time at which it was decoded.
 */
#include "peer/AppDevice.h"

#include "model/JsonDecoding.h"
#include "model/Mixer.h"

namespace kestrow {

std::optional<AppDevice::PacketType> AppDevice::packetType(std::uint8_t raw)
{
    // The values run from 0 to mixerName, 9, without gaps, so one comparison is enough; a type
    // added after it has to take its place here.
    if (raw > static_cast<std::uint8_t>(PacketType::mixerName))
        return std::nullopt;
    return static_cast<PacketType>(raw);
}

AppDevice::AppDevice() : lastResponseTime(Mixer::currentEpochTime()) {}

QJsonObject AppDevice::toJson() const
{
    QJsonObject object;
    if (deviceName)
        object.insert(QStringLiteral("deviceName"), *deviceName);
    if (deviceIP)
        object.insert(QStringLiteral("deviceIP"), *deviceIP);
    if (devicePort)
        object.insert(QStringLiteral("devicePort"), *devicePort);
    if (controlledMixerID)
        object.insert(QStringLiteral("controlledMixerID"), *controlledMixerID);
    return object;
}

namespace {

// False only for a value that is present but that read refuses; an absent or null key leaves the
// field empty and counts as success.
template <typename T, typename Read>
bool readOptional(const QJsonObject& object, const char* key, std::optional<T>& field, Read read)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    field = read(value);
    return field.has_value();
}

std::optional<QString> text(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<AppDevice> AppDevice::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    AppDevice device;
    const auto port = [](const QJsonValue& value) { return json::integer<std::uint16_t>(value); };
    if (!readOptional(object, "deviceName", device.deviceName, text)
        || !readOptional(object, "deviceIP", device.deviceIP, text)
        || !readOptional(object, "devicePort", device.devicePort, port)
        || !readOptional(object, "controlledMixerID", device.controlledMixerID, port))
        return std::nullopt;
    return device;
}

} // namespace kestrow
