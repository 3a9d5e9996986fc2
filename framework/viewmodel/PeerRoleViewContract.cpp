/*
 * Passes the state of each role announcement to the view, and clears the earlier subscription
 * first so that starting again does not deliver it twice.
 */
#include "viewmodel/PeerRoleViewContract.h"

#include "coordinator/Coordinator.h"

namespace kestrow {

void PeerRoleViewContract::startObserving()
{
    observers_.clear();
    observers_.observe(&coordinator_, &Coordinator::deviceRoleChanged,
                       [this](DeviceRoleChanged change) { peerRoleChanged(change.state); });
}

} // namespace kestrow
