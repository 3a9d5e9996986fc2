/*
 * Maps the mixer models to and from raw numbers, titles and JSON, with one switch deciding which
 * numbers name a model.
 */
#include "model/ProductType.h"

#include "model/JsonDecoding.h"

namespace kestrow {

std::optional<MixerType> mixerTypeFromRaw(std::int64_t raw)
{
    switch (raw) {
    case rawValue(MixerType::KestrowMixer):
        return MixerType::KestrowMixer;
    case rawValue(MixerType::KestrowMixerCard):
        return MixerType::KestrowMixerCard;
    default:
        return std::nullopt;
    }
}

QString titleString(MixerType type)
{
    switch (type) {
    case MixerType::KestrowMixer:
        return QStringLiteral("Kestrow Mixer");
    case MixerType::KestrowMixerCard:
        return QStringLiteral("Kestrow Mixer Card");
    }
    // Only a value outside the two enumerators gets here; it yields a null string.
    return {};
}

QJsonValue toJson(MixerType type)
{
    return rawValue(type);
}

std::optional<MixerType> mixerTypeFromJson(const QJsonValue& json)
{
    // An integer that decodes must still name a model: 1 gives the card, 2 gives none.
    const auto raw = json::integer<std::int16_t>(json);
    return raw ? mixerTypeFromRaw(*raw) : std::nullopt;
}

} // namespace kestrow
