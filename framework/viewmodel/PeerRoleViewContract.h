#pragma once

#include "model/PeerRole.h"
#include "viewmodel/ScreenLifeline.h"

namespace kestrow {

class Coordinator;

// The contract of every view that shows this copy's peer-link role.
class PeerRoleViewContract {
public:
    explicit PeerRoleViewContract(Coordinator& coordinator) : coordinator_(coordinator) {}
    virtual ~PeerRoleViewContract() = default;

    PeerRoleViewContract(const PeerRoleViewContract&) = delete;
    PeerRoleViewContract& operator=(const PeerRoleViewContract&) = delete;

    void startObserving();
    void stopObserving() { observers_.clear(); }

    // On the GUI thread, at every role announcement.
    virtual void peerRoleChanged(const PeerRole& state) = 0;

private:
    Coordinator& coordinator_;
    ObserverRegistration observers_;
};

} // namespace kestrow
