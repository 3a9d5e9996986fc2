// A mixer's new name: to the mixer, to the other copies, into the session.

#include "coordinator/Coordinator.h"

#include "coordinator/IntentSteps.h"
#include "coordinator/PeerMessageSender.h"

namespace kestrow {

void Coordinator::mixerNameChanged(const Mixer& mixer)
{
    // The mixer shows the first 12 bytes; the session and the peers keep the whole name.
    sendNameOwingIt(mixer);
    // Only the name: the screen's copy may be older than what the mixer reported since.
    intent_steps::inPeerOrder(*this, [&] {
        const Mixer renamed = modifySession([&](Session& session) {
            if (session.modifyMixer(mixer.id, [&](Mixer& stored) {
                    stored.name = mixer.name;
                    stored.touched = true;
                }))
                return *session.mixer(mixer.id);
            Mixer named = mixer;
            named.touched = true;
            session.mixers.push_back(named);
            return named;
        });
        if (PeerMessageSender* peers = peerMessages())
            peers->sendMixerName(renamed);
    });
    notify(MixerUpdated{mixer.id});
}

} // namespace kestrow
