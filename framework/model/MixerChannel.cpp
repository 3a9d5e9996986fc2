/*
 * Writes a knob's levels and source to JSON and reads them back. All three levels must be present
 * and valid, while the source may be missing. Only the kind and number of a source are written, so
 * reading looks the source up in the given session. Malformed data refuses the whole channel, but
 * a well-formed source the session lacks just leaves the knob unmapped.
 */
#include "model/MixerChannel.h"

#include "model/JsonDecoding.h"
#include "model/Session.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kestrow {

namespace {

// The shortest decimal that reads back as the same float, so 0.3f goes out
// as 0.3 rather than 0.30000001192092896.
double shortestDecimal(float value)
{
    // Infinity and NaN have no decimal digits to shorten, so they pass through unchanged.
    if (!std::isfinite(value))
        return value;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double result = value;
    // The text is parsed as a double, not as a float: reading it as a float would bring back the
    // long tail of digits.
    std::from_chars(text, written.ptr, result);
    return result;
}

bool isAbsent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

std::optional<MapsToKnob> lookUpSource(const Session& session, MapsToKnobContentType type, std::int64_t id)
{
    if (type == MapsToKnobContentType::submix) {
        // Checked before the cast, which would otherwise wrap: 65536 would become 0 and could find
        // an unrelated submix.
        if (id < 0 || id > 0xFFFF)
            return std::nullopt;
        if (const Submix* found = session.submix(static_cast<std::uint16_t>(id)))
            return MapsToKnob(*found);
        return std::nullopt;
    }
    // Input channel numbers stop at 127 even if the session holds more, and the size check keeps
    // the index below inside the list.
    if (id < 0 || id > 127 || id >= static_cast<std::int64_t>(session.inputChannels.size()))
        return std::nullopt;
    return MapsToKnob(session.inputChannels[static_cast<std::size_t>(id)]);
}

} // namespace

template <typename Kind>
QJsonObject ChannelLevel<Kind>::toJson() const
{
    return QJsonObject{{QStringLiteral("level"), shortestDecimal(level)}};
}

template <typename Kind>
std::optional<ChannelLevel<Kind>> ChannelLevel<Kind>::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const auto number = json::number(json.toObject(), QStringLiteral("level"));
    // Tested while still a double, because converting a value beyond float's range is undefined. A
    // level outside 0-1 passes: 1.5 is kept, 1e39 is refused.
    if (!number || !std::isfinite(*number) || std::abs(*number) > std::numeric_limits<float>::max())
        return std::nullopt;
    return ChannelLevel{static_cast<float>(*number)};
}

// The member functions are defined only in this source file, so another Kind needs its own line
// here to link.
template struct ChannelLevel<VolumeLevelKind>;
template struct ChannelLevel<PanLevelKind>;
template struct ChannelLevel<WidthLevelKind>;

QJsonObject MixerChannel::toJson() const
{
    QJsonObject object{
        {QStringLiteral("volume"), volume.toJson()},
        {QStringLiteral("pan"), pan.toJson()},
        {QStringLiteral("width"), width.toJson()},
    };
    // An unmapped knob writes neither key, which fromJson() reads back as no source.
    if (source) {
        object.insert(QStringLiteral("sourceType"), static_cast<int>(source->contentType()));
        object.insert(QStringLiteral("sourceID"), static_cast<qint64>(source->slotID()));
    }
    return object;
}

std::optional<MixerChannel> MixerChannel::fromJson(const QJsonValue& json, const Session& session)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();

    MixerChannel channel;
    const auto volume = Volume::fromJson(object.value(QStringLiteral("volume")));
    const auto pan = Pan::fromJson(object.value(QStringLiteral("pan")));
    const auto width = Width::fromJson(object.value(QStringLiteral("width")));
    if (!volume || !pan || !width)
        return std::nullopt;
    channel.volume = *volume;
    channel.pan = *pan;
    channel.width = *width;

    const QJsonValue typeValue = object.value(QStringLiteral("sourceType"));
    if (isAbsent(typeValue))
        return channel;
    // A kind that is present but not a known integer refuses the channel, unlike a missing one.
    const auto raw = json::integer<std::int64_t>(typeValue);
    const auto type = raw ? mapsToKnobContentTypeFromRaw(*raw) : std::nullopt;
    if (!type)
        return std::nullopt;

    const QJsonValue idValue = object.value(QStringLiteral("sourceID"));
    if (isAbsent(idValue))
        return channel;
    const auto id = json::integer<std::int64_t>(idValue);
    if (!id)
        return std::nullopt;
    // An empty result is not an error here: the levels are kept and the knob has no source.
    channel.source = lookUpSource(session, *type, *id);
    return channel;
}

bool MixerChannel::plays(const Submix& submix) const
{
    return source && *source == MapsToKnob(submix);
}

} // namespace kestrow
