#pragma once

#include "viewmodel/MixerModelScreen.h"
#include "viewmodel/MixerSettingsModel.h"

namespace kestrow {

// The contract of the mixer settings screen. When a switch or the brightness
// slider changes the screen calls withValues() with that field, updateMixer()
// with the new model, then its delegate (the coordinator's
// MixerSettingsControllerDelegate) with its mixer, which then carries the new
// brightness byte.
class MixerSettingsControllerProtocol : public MixerModelScreen<MixerSettingsModel> {
public:
    using MixerModelScreen::MixerModelScreen;

    // The shown mixer takes the model's switches and brightness byte (the
    // model then settles on that byte), and so does the session's record of
    // it; every other bit and field of that record stays.
    void updateMixer(const MixerSettingsModel& model);
};

} // namespace kestrow
