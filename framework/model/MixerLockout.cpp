/*
 * Converts the two lockout sets to and from a JSON object. Decoding is all or nothing: one set
 * that fails to decode rejects the whole record.
 */
#include "model/MixerLockout.h"

namespace kestrow {

QJsonObject MixerLockout::toJson() const
{
    return QJsonObject{{"set1", set1.toJson()}, {"set2", set2.toJson()}};
}

std::optional<MixerLockout> MixerLockout::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto first = Set1::fromJson(object.value("set1"));
    const auto second = Set2::fromJson(object.value("set2"));
    if (!first || !second)
        return std::nullopt;
    return MixerLockout{*first, *second};
}

} // namespace kestrow
