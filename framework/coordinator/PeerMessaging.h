#pragma once

#include "coordinator/PeerMessageSender.h"
#include "coordinator/PeerModelUpdateDelegate.h"

namespace kestrow {

// The peer link as the coordinator reaches it: where this copy's changes go,
// and who hears the changes the other copies send.
class PeerMessaging : public PeerMessageSender {
public:
    // Non-owning; nullptr clears. The owner clears it before it goes.
    virtual void setModelDelegate(PeerModelUpdateDelegate* delegate) = 0;
};

} // namespace kestrow
