#include "coordinator/IntentSteps.h"

#include "coordinator/Coordinator.h"
#include "coordinator/PeerMessageSender.h"
#include "coordinator/SessionSets.h"

namespace kestrow::intent_steps {

void sendAction(Coordinator& coordinator, std::uint16_t mixerID, std::uint8_t action, int count)
{
    if (HardwareControlHandlerProtocol* hardware = coordinator.hardwareController())
        hardware->send(Mixer::SendablePacket::Parameters::ACTIONBYTE, action, mixerID, count);
}

void storeMixer(Coordinator& coordinator, const Mixer& mixer)
{
    coordinator.modifySession([&](Session& session) { session_sets::updateWith(session.mixers, mixer); });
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
