/*
 * Applies the settings model to the session's current record of the mixer, shows the result and
 * stores it; a slider step also reaches the delegate.
 */
#include "viewmodel/MixerSettingsControllerProtocol.h"

namespace kestrow {

void MixerSettingsControllerProtocol::updateMixer(const MixerSettingsModel& model)
{
    const std::optional<Mixer> current = currentRecord();
    if (!current)
        return;
    // The store applies the model again to the record it finds then, so changes made in between
    // survive. When `model` is the screen's own model(), setMixer() has already reread it from the
    // new record.
    setMixer(model.appliedTo(*current));
    storeInSession([&](Mixer& mixer) { mixer = model.appliedTo(std::move(mixer)); });
}

void MixerSettingsControllerProtocol::brightnessChanged(float value, ContinuousChange change)
{
    if (!mixer())
        return;
    withValues([value](MixerSettingsModel& model) { model.brightnessValue = value; });
    updateMixer(model());
    if (MixerSettingsControllerDelegate* receiver = delegate())
        receiver->brightnessLevelChanged(*mixer(), isFinal(change));
}

} // namespace kestrow
