#pragma once

#include "model/PeerRole.h"

namespace kestrow {

class PeerLinkDelegate;

// The link between copies of the application as the hardware link uses it:
// started when the hardware socket opens, stopped when it closes. Its role
// decides whether this copy polls the hardware (only the server does).
class PeerLink {
public:
    virtual ~PeerLink() = default;

    // Non-owning. Set before start(); the link calls it until it is destroyed
    // or the delegate is replaced.
    virtual void setDelegate(PeerLinkDelegate* delegate) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // This copy opened another mixer: the copies' list of open mixers changes.
    virtual void selectedMixerChanged() = 0;
    // Safe to read from any thread.
    virtual PeerRole state() const = 0;
    // Take over the server role at once / hand it back and search again later.
    // A link that is always the server has nothing to do.
    virtual void becomeServer() {}
    virtual void resignServer() {}
};

} // namespace kestrow
