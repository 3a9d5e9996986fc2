#pragma once

#include "model/PeerRole.h"

namespace kestrow {

// What the network controller tells the coordinator. Calls arrive on the
// controller's link thread; a delegate must not wait there for the thread that
// sets or clears it.
class NetworkControllerDelegate {
public:
    virtual ~NetworkControllerDelegate() = default;

    // The socket has opened; the decoder, the scheduler and the peer link run.
    virtual void hardwareCommunicationStarted() = 0;
    // The socket has closed and everything has been stopped.
    virtual void hardwareCommunicationStopped() = 0;
    // The peer link set this copy's role (every setting, also to the same role).
    virtual void deviceRoleChanged(PeerRole state) = 0;
};

} // namespace kestrow
