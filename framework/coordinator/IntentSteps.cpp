/*
 * Carries out the parts of a screen's intent that reach the session, the hardware and the peer
 * link, all through the Coordinator passed in.
 */
#include "coordinator/IntentSteps.h"

#include "coordinator/Coordinator.h"
#include "coordinator/PeerMessageSender.h"
#include "coordinator/SessionSets.h"

namespace kestrow::intent_steps {

void touch(Coordinator& coordinator, std::uint16_t mixerID)
{
    // Most intents find their mixer marked already and change nothing.
    const std::shared_ptr<const Session> snapshot = coordinator.workspace().sessionSnapshot();
    // An id the session lacks is left alone too, so no mixer is created here.
    if (const Mixer* held = snapshot->mixer(mixerID); !held || held->touched)
        return;
    coordinator.modifySession(
        [&](Session& session) { session.modifyMixer(mixerID, [](Mixer& mixer) { mixer.touched = true; }); });
}

bool sendAction(Coordinator& coordinator, std::uint16_t mixerID, std::uint8_t action, int count)
{
    // Marked before the hardware is looked up, so the mixer is touched even when this returns
    // false.
    touch(coordinator, mixerID);
    HardwareControlHandlerProtocol* hardware = coordinator.hardwareController();
    return hardware && hardware->send(Mixer::SendablePacket::Parameters::ACTIONBYTE, action, mixerID, count);
}

void storeMixer(Coordinator& coordinator, const Mixer& mixer)
{
    // The mark goes on a copy, since the caller's mixer is const; every other field is stored as
    // the caller passed it.
    Mixer touched = mixer;
    touched.touched = true;
    coordinator.modifySession([&](Session& session) { session_sets::updateWith(session.mixers, touched); });
    coordinator.notify(MixerUpdated{mixer.id});
}

void inPeerOrder(Coordinator& coordinator, const std::function<void()>& step)
{
    if (PeerMessageSender* peers = coordinator.peerMessages())
        peers->inOrder(step);
    else
        step();
}

} // namespace kestrow::intent_steps
