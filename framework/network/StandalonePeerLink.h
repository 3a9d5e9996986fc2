#pragma once

#include "network/PeerLink.h"

#include <mutex>

namespace kestrow {

// A copy of the application with no other copies to talk to: the server from
// start() to stop(), a client that is not connected otherwise. The only copy
// it knows is itself, so its own open mixer is the one list it reports.
class StandalonePeerLink final : public PeerLink {
public:
    void setDelegate(BonjourControllerDelegate* delegate) override;
    void start() override;
    void stop() override;
    void selectedMixerChanged() override;
    BonjourControllerState state() const override;

private:
    void assign(BonjourControllerState state);
    void reportOwnDevice();

    mutable std::mutex mutex_;                                            // guards the two fields below
    BonjourControllerDelegate* delegate_ = nullptr;
    BonjourControllerState state_ = BonjourControllerState::client(false);
};

} // namespace kestrow
