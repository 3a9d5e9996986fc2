#include "network/StandalonePeerLink.h"

#include "network/BonjourControllerDelegate.h"
#include "network/NetworkLog.h"

namespace kestrow {

void StandalonePeerLink::setDelegate(BonjourControllerDelegate* delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void StandalonePeerLink::start()
{
    qCInfo(bonjourLog) << "No peer link: this copy acts as the server";
    assign(BonjourControllerState::server());
    reportOwnDevice();
}

void StandalonePeerLink::stop()
{
    assign(BonjourControllerState::client(false));
}

void StandalonePeerLink::selectedMixerChanged()
{
    if (state().isServer())
        reportOwnDevice();
}

BonjourControllerState StandalonePeerLink::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

// The delegate is called outside the lock: it may read the state back.
void StandalonePeerLink::assign(BonjourControllerState state)
{
    BonjourControllerDelegate* delegate = nullptr;
    {
        std::lock_guard lock(mutex_);
        state_ = state;
        delegate = delegate_;
    }
    if (delegate)
        delegate->changedState(state);
}

void StandalonePeerLink::reportOwnDevice()
{
    BonjourControllerDelegate* delegate = nullptr;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
    }
    if (delegate)
        delegate->updatedAppDevices({delegate->selectedMixerID()});
}

} // namespace kestrow
