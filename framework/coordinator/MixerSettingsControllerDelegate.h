#pragma once

#include "model/Mixer.h"

namespace kestrow {

// The mixer settings screen's switches and brightness slider. Called on the
// main thread. A switch's call answers whether the network took its command.
class MixerSettingsControllerDelegate {
public:
    virtual ~MixerSettingsControllerDelegate() = default;

    [[nodiscard]] virtual bool intercomFunctionEnabled(const Mixer& mixer, bool enabled) = 0;
    [[nodiscard]] virtual bool footswitchFunctionEnabled(const Mixer& mixer, bool enabled) = 0;
    // Sends the mixer's brightnessLevel: coalesced while the slider moves,
    // saved to the mixer's flash when `saveToFlash` (the touch has ended).
    virtual void brightnessLevelChanged(const Mixer& mixer, bool saveToFlash) = 0;
    [[nodiscard]] virtual bool masterVolGroupSyncChanged(const Mixer& mixer, bool synced) = 0;
    [[nodiscard]] virtual bool auxVolGroupSyncChanged(const Mixer& mixer, bool synced) = 0;
};

} // namespace kestrow
