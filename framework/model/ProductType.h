#pragma once

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestrow {

// The two mixer models. The raw values travel in JSON and the store.
enum class MixerType : std::int16_t {
    KestrowMixer = 0,
    KestrowMixerCard = 1,
};

// A half-open range of group numbers, lowerBound included, upperBound not.
struct GroupRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    constexpr bool contains(std::int64_t group) const { return group >= lowerBound && group < upperBound; }
    friend constexpr bool operator==(const GroupRange&, const GroupRange&) = default;
};

constexpr std::int16_t rawValue(MixerType type) { return static_cast<std::int16_t>(type); }
std::optional<MixerType> mixerTypeFromRaw(std::int64_t raw);

// "Kestrow Mixer" or "Kestrow Mixer Card".
QString titleString(MixerType type);

// The groups a model allows: 0..<32 for the mixer, 32..<96 for the card; they meet at 32.
constexpr GroupRange groupRange(MixerType type)
{
    return type == MixerType::KestrowMixerCard ? GroupRange{32, 96} : GroupRange{0, 32};
}

// JSON: the bare raw value; decoding needs an integer that names a model.
QJsonValue toJson(MixerType type);
std::optional<MixerType> mixerTypeFromJson(const QJsonValue& json);

// What kind of product a device is: a mixer of one model, or a hub.
// It has no JSON form of its own.
class ProductType {
public:
    using MixerType = kestrow::MixerType;

    static constexpr ProductType mixer(MixerType type) { return ProductType(type); }
    static constexpr ProductType hub() { return ProductType(std::nullopt); }

    constexpr bool isMixer() const { return model_.has_value(); }
    constexpr bool isHub() const { return !model_.has_value(); }
    // The model a mixer carries; none for a hub.
    constexpr std::optional<MixerType> mixerType() const { return model_; }

    friend constexpr bool operator==(const ProductType&, const ProductType&) = default;

private:
    constexpr explicit ProductType(std::optional<MixerType> mixerModel) : model_(mixerModel) {}

    std::optional<MixerType> model_;
};

} // namespace kestrow
