#include "viewmodel/MixerSettingsControllerProtocol.h"

namespace kestrow {

void MixerSettingsControllerProtocol::updateMixer(const MixerSettingsModel& model)
{
    if (!mixer())
        return;
    setMixer(model.appliedTo(*mixer()));
    storeInSession([&](Mixer& mixer) { mixer = model.appliedTo(std::move(mixer)); });
}

} // namespace kestrow
