#pragma once

#include "model/BonjourControllerState.h"
#include "viewmodel/ScreenLifeline.h"

namespace kestrow {

class KestrowAppDelegate;

// The contract of every view that shows this copy's peer-link role.
class BonjourStatusViewProtocol {
public:
    explicit BonjourStatusViewProtocol(KestrowAppDelegate& coordinator) : coordinator_(coordinator) {}
    virtual ~BonjourStatusViewProtocol() = default;

    BonjourStatusViewProtocol(const BonjourStatusViewProtocol&) = delete;
    BonjourStatusViewProtocol& operator=(const BonjourStatusViewProtocol&) = delete;

    void startObserving();
    void stopObserving() { observers_.clear(); }

    // On the GUI thread, at every role announcement.
    virtual void bonjourStateChanged(const BonjourControllerState& state) = 0;

private:
    KestrowAppDelegate& coordinator_;
    ObserverRegistration observers_;
};

} // namespace kestrow
