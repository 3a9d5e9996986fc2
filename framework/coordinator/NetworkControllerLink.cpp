/*
 * Translates the coordinator's calls into calls on the parts of one NetworkController: its
 * hardware scheduler, heartbeats, decoder filter and peer link. The delegate for the other copies'
 * changes goes to the optional PeerMessaging instead. When that is absent, the nested
 * StandalonePeerMessages takes the outgoing messages and remembers which channels were renamed,
 * under a mutex of its own.
 */
#include "coordinator/NetworkControllerLink.h"

#include "network/NetworkController.h"

namespace kestrow {

// Members initialise in declared order: peerMessages_ is built from controller_, so controller_
// must stay declared ahead of it.
NetworkControllerLink::NetworkControllerLink(NetworkController& controller, PeerMessaging* peers)
    : controller_(controller), peers_(peers)
{
}

void NetworkControllerLink::becomeServer()
{
    controller_.peerLink().becomeServer();
}

void NetworkControllerLink::setDelegate(NetworkControllerDelegate* delegate)
{
    controller_.setDelegate(delegate);
}

void NetworkControllerLink::setModelUpdateDelegate(NetworkModelUpdateDelegate* delegate)
{
    controller_.hardwareFilter().setDelegate(delegate);
}

void NetworkControllerLink::setPeerModelDelegate(PeerModelUpdateDelegate* delegate)
{
    // Without peers the delegate is dropped, not kept for later.
    if (peers_)
        peers_->setModelDelegate(delegate);
}

HardwareControlHandlerProtocol* NetworkControllerLink::hardwareScheduler()
{
    return &controller_.hardwareScheduler();
}

HardwareControlHandlerProtocol* NetworkControllerLink::followUpScheduler()
{
    return &controller_.hardwareScheduler().followUps();
}

std::optional<LevelsRequestResponseType> NetworkControllerLink::heartbeatType() const
{
    return controller_.heartbeats().heartbeatType();
}

std::optional<PeerRole> NetworkControllerLink::peerState() const
{
    return controller_.peerLink().state();
}

void NetworkControllerLink::startScheduler()
{
    controller_.hardwareScheduler().start();
}

void NetworkControllerLink::stopScheduler()
{
    controller_.hardwareScheduler().stop();
}

void NetworkControllerLink::startHeartbeat()
{
    controller_.heartbeats().startHeartbeat();
}

void NetworkControllerLink::stopHeartbeat()
{
    controller_.heartbeats().stopHeartbeat();
}

void NetworkControllerLink::startFocusedHeartbeat()
{
    controller_.heartbeats().startFocusedHeartbeat();
}

void NetworkControllerLink::stopFocusedHeartbeat()
{
    controller_.heartbeats().stopFocusedHeartbeat();
}

void NetworkControllerLink::StandalonePeerMessages::sendChannelName(const InputChannel& channel)
{
    std::lock_guard lock(renamedLock_);
    // Only the number is recorded and nothing removes it: after a rename of channel 5,
    // knowsRenameOf(5) stays true for this object's life.
    renamed_.insert(channel.channelNumber);
}

bool NetworkControllerLink::StandalonePeerMessages::knowsRenameOf(std::int64_t channelNumber)
{
    std::lock_guard lock(renamedLock_);
    return renamed_.contains(channelNumber);
}

void NetworkControllerLink::StandalonePeerMessages::selectedMixerChanged()
{
    controller_.peerLink().selectedMixerChanged();
}

} // namespace kestrow
