#pragma once

#include "model/Mixer.h"

#include <cstdint>

namespace kestrow {

// What the control surface of one mixer reports. Called on the main thread;
// a requirement that takes a Mixer receives it as the surface has already
// changed it, and the receiver stores it as it is.
class DeviceInterfaceControllerDelegate {
public:
    virtual ~DeviceInterfaceControllerDelegate() = default;

    // Every step of a drag with `finished` false, once more with true at its end.
    virtual void channelKnobChanged(const Mixer::Controls::ChannelKnob& knob, int index, bool finished,
                                    std::uint16_t mixerID) = 0;
    virtual void masterKnobChanged(const Mixer::Controls::MasterKnob& knob, bool finished,
                                   std::uint16_t mixerID) = 0;
    virtual void volumeModeSelected(const Mixer& mixer) = 0;
    virtual void panModeSelected(const Mixer& mixer) = 0;
    virtual void widthModeSelected(const Mixer& mixer) = 0;
    virtual void auxModeSelected(const Mixer& mixer) = 0;
    virtual void auxModeDeselected(const Mixer& mixer) = 0;
    // Presets are numbered 1-4. Whether the network took the command.
    [[nodiscard]] virtual bool savePreset(int preset, std::uint16_t mixerID) = 0;
    [[nodiscard]] virtual bool recallPreset(int preset, std::uint16_t mixerID) = 0;
    virtual void intercomTxStarted(const Mixer& mixer) = 0;
    virtual void intercomTxEnded(const Mixer& mixer) = 0;
    virtual void wholeMixChanged(const Mixer& mixer) = 0;
    virtual void mixerChannelSourcesChanged(const Mixer& mixer) = 0;
    // The user deleted a stored submix.
    virtual void submixDeleted(const Submix& submix) = 0;
};

} // namespace kestrow
