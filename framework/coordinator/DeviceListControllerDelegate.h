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
    virtual void sendMix(const Mix& mix, std::uint16_t toMixerID) = 0;
    virtual void identifyMixer(const Mixer& mixer, bool on) = 0;
    virtual void zeroOutMix(const Mixer& mixer) = 0;
};

} // namespace kestrow
