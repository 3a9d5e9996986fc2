#pragma once

#include "model/Mix.h"
#include "model/Mixer.h"

#include <cstdint>
#include <optional>

namespace kestrow {

// The device list's per-mixer actions and the choice of the open mixer.
// Called on the main thread.
class DeviceListControllerDelegate {
public:
    virtual ~DeviceListControllerDelegate() = default;

    // None: no mixer is open any more.
    virtual void mixerSelected(const std::optional<Mixer>& mixer) = 0;
    // False, and nothing sent or stored, for a group outside one byte (0-255).
    [[nodiscard]] virtual bool mixerGroupChanged(const Mixer& mixer) = 0;
    // The three below answer whether the network took what they sent; false
    // when it did not (the link down, a full queue), and then the zeroed mix
    // is not stored either.
    [[nodiscard]] virtual bool sendMix(const Mix& mix, std::uint16_t toMixerID) = 0;
    [[nodiscard]] virtual bool identifyMixer(const Mixer& mixer, bool on) = 0;
    [[nodiscard]] virtual bool zeroOutMix(const Mixer& mixer) = 0;
};

} // namespace kestrow
