#pragma once

#include "coordinator/MixerSettingsControllerDelegate.h"
#include "viewmodel/ContinuousChange.h"
#include "viewmodel/MixerModelScreen.h"
#include "viewmodel/MixerSettingsModel.h"

namespace kestrow {

// The contract of the mixer settings screen. When a switch or the brightness
// slider changes the screen calls withValues() with that field, updateMixer()
// with the new model, then its delegate() with its mixer, which then carries
// the new brightness byte; brightnessChanged() does all three for the slider.
class MixerSettingsControllerProtocol : public MixerModelScreen<MixerSettingsModel, MixerSettingsControllerDelegate> {
public:
    using MixerModelScreen::MixerModelScreen;

    // The session's current record of the shown mixer takes the model's
    // switches and brightness byte and becomes the shown mixer (the model then
    // settles on that byte); every other bit and field of that record stays.
    void updateMixer(const MixerSettingsModel& model);

    // The slider moved to `value` (0-1): shown, stored and sent. A step made
    // outside a drag is final, so the coordinator sends it once and saves it.
    void brightnessChanged(float value, ContinuousChange change);
};

} // namespace kestrow
