#pragma once

#include "model/Hub.h"
#include "viewmodel/ScreenLifeline.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrow {

class Coordinator;

// The contract of the hub screen: the hubs of the chain, one per slot, kept
// in step with the session; every change is reported slot by slot.
class HubInfoControllerProtocol {
public:
    explicit HubInfoControllerProtocol(Coordinator& coordinator) : coordinator_(coordinator) {}
    virtual ~HubInfoControllerProtocol() = default;

    HubInfoControllerProtocol(const HubInfoControllerProtocol&) = delete;
    HubInfoControllerProtocol& operator=(const HubInfoControllerProtocol&) = delete;

    const std::vector<Hub>& model() const { return model_; }

    // Changes the hubs at once; later, on the GUI thread, one modelDidChange()
    // per slot of the list before the change, each diffed against that slot
    // as it stands when the call is made.
    void withValues(const std::function<void(std::vector<Hub>&)>& body);

    // Every announced hub of the chain replaces its slot.
    void startObserving();
    void stopObserving() { observers_.clear(); }

    virtual void modelDidChange(const Hub::Diff& diff, int slot) = 0;

private:
    void handleHubUpdated(std::uint16_t id);

    Coordinator& coordinator_;
    std::vector<Hub> model_;
    ObserverRegistration observers_;
    ScreenLifeline lifeline_;
};

} // namespace kestrow
