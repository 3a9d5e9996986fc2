/*
 * Plays the server role alone: start() and stop() store a role and pass it to the delegate, and
 * while the role is server the delegate's own selected mixer is handed back to it as the whole
 * device list.
 */
#include "network/StandalonePeerLink.h"

#include "network/PeerLinkDelegate.h"
#include "network/NetworkLog.h"

namespace kestrow {

void StandalonePeerLink::setDelegate(PeerLinkDelegate* delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void StandalonePeerLink::start()
{
    qCInfo(peerLinkLog) << "No peer link: this copy acts as the server";
    assign(PeerRole::server());
    // Comes after assign(), so the delegate has heard that it is the server before the device list
    // reaches it.
    reportOwnDevice();
}

void StandalonePeerLink::stop()
{
    assign(PeerRole::client(false));
}

void StandalonePeerLink::selectedMixerChanged()
{
    // A client reports nothing here; start() reports whichever mixer is selected by then.
    if (state().isServer())
        reportOwnDevice();
}

PeerRole StandalonePeerLink::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

// The delegate is called outside the lock: it may read the state back.
void StandalonePeerLink::assign(PeerRole state)
{
    PeerLinkDelegate* delegate = nullptr;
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
    PeerLinkDelegate* delegate = nullptr;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
    }
    if (delegate)
        delegate->updatedAppDevices({delegate->selectedMixerID()});
}

} // namespace kestrow
