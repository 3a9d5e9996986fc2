#pragma once

#include "model/Mixer.h"

namespace kestrow {

// The lockouts screen's switches, true meaning locked or write-protected.
// Only the mixer's id is read. Called on the main thread.
class MixerLockoutsControllerDelegate {
public:
    virtual ~MixerLockoutsControllerDelegate() = default;

    virtual void panButtonLockout(const Mixer& mixer, bool locked) = 0;
    virtual void auxButtonLockout(const Mixer& mixer, bool locked) = 0;
    virtual void presetButtonLockout(const Mixer& mixer, bool locked) = 0;
    virtual void intercomButtonLockout(const Mixer& mixer, bool locked) = 0;
    // Presets 1-4; any other number is ignored.
    virtual void presetWriteProtect(const Mixer& mixer, int preset, bool writeProtected) = 0;
    virtual void channelKnobsLockout(const Mixer& mixer, bool locked) = 0;
    virtual void masterKnobLockout(const Mixer& mixer, bool locked) = 0;
    virtual void advancedFunctionsLockout(const Mixer& mixer, bool locked) = 0;
};

} // namespace kestrow
