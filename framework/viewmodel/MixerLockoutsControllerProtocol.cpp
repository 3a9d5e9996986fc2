/*
 * Writes the lockout switches into the session's record of the shown mixer, starting from the
 * lockout that record holds at that moment.
 */
#include "viewmodel/MixerLockoutsControllerProtocol.h"

namespace kestrow {

void MixerLockoutsControllerProtocol::updateMixer(const MixerLockoutsModel& model)
{
    storeInSession([&](Mixer& mixer) { mixer.lockout = model.appliedTo(mixer.lockout); });
}

} // namespace kestrow
