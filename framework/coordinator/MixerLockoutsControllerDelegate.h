#pragma once

#include "model/Mixer.h"

namespace kestrow {

// The lockouts screen's switches, true meaning locked or write-protected.
// Only the mixer's id is read. Called on the main thread. Each answers
// whether the network took the command.
class MixerLockoutsControllerDelegate {
public:
    virtual ~MixerLockoutsControllerDelegate() = default;

    [[nodiscard]] virtual bool panButtonLockout(const Mixer& mixer, bool locked) = 0;
    [[nodiscard]] virtual bool auxButtonLockout(const Mixer& mixer, bool locked) = 0;
    [[nodiscard]] virtual bool presetButtonLockout(const Mixer& mixer, bool locked) = 0;
    [[nodiscard]] virtual bool intercomButtonLockout(const Mixer& mixer, bool locked) = 0;
    // Presets 1-4; any other number is ignored.
    [[nodiscard]] virtual bool presetWriteProtect(const Mixer& mixer, int preset, bool writeProtected) = 0;
    [[nodiscard]] virtual bool channelKnobsLockout(const Mixer& mixer, bool locked) = 0;
    [[nodiscard]] virtual bool masterKnobLockout(const Mixer& mixer, bool locked) = 0;
    [[nodiscard]] virtual bool advancedFunctionsLockout(const Mixer& mixer, bool locked) = 0;
};

} // namespace kestrow
