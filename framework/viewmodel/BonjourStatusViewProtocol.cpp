/*
 * Subscribes a view to the delegate's role announcements; starting again replaces the earlier
 * subscription, so no change arrives twice.
 */
#include "viewmodel/BonjourStatusViewProtocol.h"

#include "coordinator/KestrowAppDelegate.h"

namespace kestrow {

void BonjourStatusViewProtocol::startObserving()
{
    observers_.clear();
    observers_.observe(&coordinator_, &KestrowAppDelegate::deviceRoleChanged,
                       [this](DeviceRoleChanged change) { bonjourStateChanged(change.state); });
}

} // namespace kestrow
