#pragma once

#include "network/PeerLink.h"

#include <mutex>

namespace kestrow {

// A copy of the application with no other copies to talk to: the server from
// start() to stop(), a client that is not connected otherwise. The only copy
// it knows is itself, so its own open mixer is the one list it reports.
class StandalonePeerLink final : public PeerLink {
public:
    void setDelegate(PeerLinkDelegate* delegate) override;
    void start() override;
    void stop() override;
    void selectedMixerChanged() override;
    PeerRole state() const override;

private:
    void assign(PeerRole state);
    void reportOwnDevice();

    mutable std::mutex mutex_;                                            // guards the two fields below
    PeerLinkDelegate* delegate_ = nullptr;
    PeerRole state_ = PeerRole::client(false);
};

} // namespace kestrow
