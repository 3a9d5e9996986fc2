/*
 * Works out the text shown for an input channel, finds the hub that carries it, and converts a
 * channel record to and from JSON. The lookups take a system-wide number counted from 0: the
 * naming code uses it as an index into the session's channel list, and the hub search subtracts
 * the channels of the hubs ahead. Decoding is all or nothing, so a malformed field rejects the
 * whole record.
 */
#include "model/InputChannel.h"

#include "model/Hub.h"
#include "model/JsonDecoding.h"
#include "model/Session.h"

#include <algorithm>

namespace kestrow {

QString InputChannel::slotName(const Session& session) const
{
    // With the suffix flag off, both halves of an unnamed stereo pair give the same text. An
    // unassigned number of -1 is outside the list and gives "CH 0".
    return channelName(session, channelNumber, false);
}

QString InputChannel::channelName(const Session& session, std::int64_t index, bool withStereoSuffix)
{
    const std::int64_t shownNumber = index + 1;
    const QString single = QStringLiteral("CH %1").arg(shownNumber);
    if (index < 0 || index >= static_cast<std::int64_t>(session.inputChannels.size()))
        return single;

    const InputChannel& channel = session.inputChannels[static_cast<std::size_t>(index)];
    const QString name = channel.name.value_or(QString());
    // Stereo pairs start at even indexes, so 2 and 3 form one pair and 2 is its left half.
    const bool isLeft = index % 2 == 0;
    if (channel.mode == ChannelMode::mono)
        return name.isEmpty() ? single : name;
    if (!name.isEmpty()) {
        if (!withStereoSuffix)
            return name;
        return name + (isLeft ? QStringLiteral(" L") : QStringLiteral(" R"));
    }
    // An unnamed stereo channel needs no L or R here, because its own number already tells the
    // halves apart.
    if (withStereoSuffix)
        return single;
    // Index 2 has shown number 3 and gives "CH 3/4"; index 3 has shown number 4 and gives "CH 3/4"
    // too.
    return isLeft ? QStringLiteral("CH %1/%2").arg(shownNumber).arg(shownNumber + 1)
                  : QStringLiteral("CH %1/%2").arg(shownNumber - 1).arg(shownNumber);
}

std::optional<std::pair<Hub, std::int64_t>> InputChannel::channel(const Session& session, std::int64_t number)
{
    std::optional<Hub> hub = session.hubContainingChannel(number);
    if (!hub)
        return std::nullopt;
    // Positions past the end of the list have no hub to count.
    const std::size_t ahead = std::min<std::size_t>(hub->positionInHubChain, session.hubs.size());
    // Each hub ahead in the chain takes its channel count off the number. With hubs of 64 and 32
    // channels ahead, number 100 becomes 4 within its hub.
    std::int64_t local = number;
    for (std::size_t position = 0; position < ahead; ++position)
        local -= rawValue(session.hubs[position].channelCount);
    return std::pair{std::move(*hub), local};
}

QJsonObject InputChannel::toJson() const
{
    QJsonObject object;
    // An empty but present name is still written, since equality tells it apart from an absent
    // one.
    if (name)
        object.insert(QStringLiteral("name"), *name);
    object.insert(QStringLiteral("mode"), rawValue(mode));
    object.insert(QStringLiteral("channelNumber"), static_cast<qint64>(channelNumber));
    return object;
}

std::optional<InputChannel> InputChannel::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();

    InputChannel channel;
    const QJsonValue nameValue = object.value(QStringLiteral("name"));
    // A missing or null name leaves the channel unnamed, while another type, such as a number,
    // fails the decode.
    if (nameValue.isString())
        channel.name = json::wellFormed(nameValue.toString());
    else if (!nameValue.isUndefined() && !nameValue.isNull())
        return std::nullopt;

    const auto modeText = json::string(object, QStringLiteral("mode"));
    const auto mode = modeText ? channelModeFromRaw(*modeText) : std::nullopt;
    // Only whole numbers pass, so 3.5 is refused, but there is no range check against the session:
    // -1 decodes as it stands.
    const auto number = json::integer<std::int64_t>(object, QStringLiteral("channelNumber"));
    if (!mode || !number)
        return std::nullopt;
    channel.mode = *mode;
    channel.channelNumber = *number;
    return channel;
}

} // namespace kestrow
