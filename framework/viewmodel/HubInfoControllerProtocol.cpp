/*
 * Turns hub announcements into changes of the slot list and into one diff report per slot. An
 * announced id is looked up in the session's current snapshot, and the hub found there overwrites
 * its slot through withValues(), which posts the reports to run after the change.
 */
#include "viewmodel/HubInfoControllerProtocol.h"

#include "coordinator/Coordinator.h"
#include "viewmodel/AnnouncedDevices.h"

namespace kestrow {

void HubInfoControllerProtocol::withValues(const std::function<void(std::vector<Hub>&)>& body)
{
    // The old list is copied before the body runs, and each posted call carries its own old hub,
    // because this copy is gone by then.
    const std::vector<Hub> before = model_;
    body(model_);
    for (int slot = 0; slot < static_cast<int>(before.size()); ++slot) {
        lifeline_.post([this, slot, hub = before[std::size_t(slot)]] {
            // A slot the list no longer has is compared with nothing: it is not reported.
            if (slot < static_cast<int>(model_.size()))
                modelDidChange(hub.diffed(model_[std::size_t(slot)]), slot);
        });
    }
}

void HubInfoControllerProtocol::startObserving()
{
    // Clearing first keeps a second start from handling each batch twice.
    observers_.clear();
    observers_.observeBatches(&coordinator_, &Coordinator::hubDataChanged,
                              [this](const std::vector<HubUpdated>& changes) {
                                  for (const HubUpdated& change : changes)
                                      handleHubUpdated(change.id);
                              });
}

void HubInfoControllerProtocol::handleHubUpdated(std::uint16_t id)
{
    const std::optional<Hub> hub = announcedHub(*coordinator_.workspace().sessionSnapshot(), id);
    if (!hub)
        return;
    const int slot = hub->positionInHubChain;
    // A position past the end is dropped: an announcement replaces a slot but does not lengthen
    // the list.
    if (slot >= static_cast<int>(model_.size()))
        return;
    withValues([&](std::vector<Hub>& hubs) { hubs[std::size_t(slot)] = *hub; });
}

} // namespace kestrow
