#pragma once

#include "model/Mixer.h"

namespace kestrow {

// The mixer settings screen's switches and brightness slider. Called on the
// main thread.
class MixerSettingsControllerDelegate {
public:
    virtual ~MixerSettingsControllerDelegate() = default;

    virtual void intercomFunctionEnabled(const Mixer& mixer, bool enabled) = 0;
    virtual void footswitchFunctionEnabled(const Mixer& mixer, bool enabled) = 0;
    // Sends the mixer's brightnessLevel: coalesced while the slider moves,
    // saved to the mixer's flash when `saveToFlash` (the touch has ended).
    virtual void brightnessLevelChanged(const Mixer& mixer, bool saveToFlash) = 0;
    virtual void masterVolGroupSyncChanged(const Mixer& mixer, bool synced) = 0;
    virtual void auxVolGroupSyncChanged(const Mixer& mixer, bool synced) = 0;
};

} // namespace kestrow
