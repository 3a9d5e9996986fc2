#pragma once

#include "model/PeerRole.h"
#include "network/LevelsRequestType.h"

#include <optional>

namespace kestrow {

class HardwareControlHandlerProtocol;
class NetworkControllerDelegate;
class NetworkModelUpdateDelegate;
class PeerMessageSender;
class PeerModelUpdateDelegate;

// The hardware link as the coordinator uses it. Every part may be missing (no
// decoder, no send queue, no peer link); the coordinator skips what needs a
// missing part. NetworkControllerLink adapts the program's NetworkController.
class NetworkControllerProtocol {
public:
    virtual ~NetworkControllerProtocol() = default;

    // Non-owning; nullptr clears. The owner clears both before it goes.
    virtual void setDelegate(NetworkControllerDelegate* delegate) = 0;
    // The packet decoder's delegate; nothing when there is no decoder.
    virtual void setModelUpdateDelegate(NetworkModelUpdateDelegate* delegate) = 0;
    // Who hears the other copies' changes; nothing without a peer link.
    virtual void setPeerModelDelegate(PeerModelUpdateDelegate*) {}

    // The paced send queue, or nullptr.
    virtual HardwareControlHandlerProtocol* hardwareScheduler() = 0;
    // Its lane for what the system asks by itself in answer to the hardware
    // (a hub's names), behind the user's packets; by default the queue itself.
    virtual HardwareControlHandlerProtocol* followUpScheduler() { return hardwareScheduler(); }
    // How the heartbeat last asked the mixers; none before it first started.
    virtual std::optional<LevelsRequestResponseType> heartbeatType() const = 0;
    // This copy's role on the peer link; none without a peer link.
    virtual std::optional<PeerRole> peerState() const = 0;
    // Where peer messages go, or nullptr without a peer link.
    virtual PeerMessageSender* peerMessages() = 0;

    // The firmware installer's control of this copy's own traffic.
    virtual void becomeServer() = 0;
    virtual void startScheduler() = 0;
    // Also discards every queued packet.
    virtual void stopScheduler() = 0;
    virtual void startHeartbeat() = 0;
    virtual void stopHeartbeat() = 0;
    // Restarts the focused heartbeat with the mixers it had.
    virtual void startFocusedHeartbeat() = 0;
    virtual void stopFocusedHeartbeat() = 0;
};

} // namespace kestrow
