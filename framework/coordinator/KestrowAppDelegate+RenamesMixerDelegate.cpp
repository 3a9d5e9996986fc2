// A mixer's new name: to the mixer, to the other copies, into the session.

#include "coordinator/KestrowAppDelegate.h"

#include "coordinator/IntentSteps.h"
#include "coordinator/PeerMessageSender.h"
#include "coordinator/SessionSets.h"

namespace kestrow {

void KestrowAppDelegate::mixerNameChanged(const Mixer& mixer)
{
    // The mixer shows the first 12 bytes; the session and the peers keep the whole name.
    if (HardwareControlHandlerProtocol* hardware = hardwareController())
        hardware->sendMixerName(mixer, 1);
    intent_steps::inPeerOrder(*this, [&] {
        if (PeerMessageSender* peers = peerMessages())
            peers->sendMixer(mixer);
        modifySession([&](Session& session) { session_sets::updateWith(session.mixers, mixer); });
    });
    notify(MixerUpdated{mixer.id});
}

} // namespace kestrow
