#pragma once

#include "model/HardwareConnection.h"
#include "model/ProductType.h"

#include <QString>

#include <concepts>
#include <cstdint>

// The small shapes that device records of different kinds share, so that code
// such as a rename prompt or a silence watch can work on any of them.
namespace kestrow {

// A record whose name the user edits (mixers, submixes, presets).
template <typename T>
concept UserNameable = requires(T& device, const T& constDevice, const QString& newName) {
    { constDevice.name } -> std::convertible_to<QString>;
    device.name = newName;
};

// A mixer of one of the two models.
template <typename T>
concept QuenvarKestrowMixer = requires(T& device, const T& constDevice) {
    { constDevice.mixerType } -> std::convertible_to<MixerType>;
    device.mixerType = MixerType::KestrowMixer;
};

// The product type of a mixer: a mixer carrying its model.
template <QuenvarKestrowMixer T>
constexpr ProductType productType(const T& mixer)
{
    return ProductType::mixer(mixer.mixerType);
}

// The product type of a record that stores its own (a hub).
template <typename T>
    requires requires(const T& device) {
        { device.productType } -> std::convertible_to<ProductType>;
    }
constexpr ProductType productType(const T& device)
{
    return device.productType;
}

// A record that says what kind of product it is.
template <typename T>
concept QuenvarProduct = requires(const T& device) {
    { productType(device) } -> std::same_as<ProductType>;
};

// A record with a group number inside the range its model allows.
template <typename T>
concept Groupable = requires(T& device, const T& constDevice) {
    { constDevice.group } -> std::convertible_to<std::int64_t>;
    device.group = std::int64_t{0};
    { constDevice.groupRange() } -> std::same_as<GroupRange>;
};

// A device that answers or falls silent, with the time it last answered
// (seconds since 1970) and the packet vocabulary it answers in.
template <typename T>
concept ConnectableHardware = requires(T& device, const T& constDevice, HardwareConnection connection) {
    typename T::RxPacket;
    { constDevice.connection() } -> std::same_as<HardwareConnection>;
    device.setConnection(connection);
    { constDevice.lastResponseTime } -> std::convertible_to<double>;
    device.lastResponseTime = 0.0;
};

} // namespace kestrow
