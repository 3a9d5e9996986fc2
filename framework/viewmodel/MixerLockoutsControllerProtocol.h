#pragma once

#include "coordinator/MixerLockoutsControllerDelegate.h"
#include "viewmodel/MixerLockoutsModel.h"
#include "viewmodel/MixerModelScreen.h"

namespace kestrow {

// The contract of the lockouts screen. When a switch changes the screen calls
// withValues() with that field, updateMixer() with the new model, then its
// delegate() with its mixer.
class MixerLockoutsControllerProtocol : public MixerModelScreen<MixerLockoutsModel, MixerLockoutsControllerDelegate> {
public:
    using MixerModelScreen::MixerModelScreen;

    // The eleven lockout bits of the session's record of the shown mixer
    // follow the model; every other bit and field stays. The shown mixer is
    // not written: the mixer's own report brings the bits back.
    void updateMixer(const MixerLockoutsModel& model);
};

} // namespace kestrow
