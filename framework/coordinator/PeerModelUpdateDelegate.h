#pragma once

#include "model/InputChannel.h"
#include "model/Mixer.h"
#include "model/Submix.h"

namespace kestrow {

// What the peer link hands over from the other copies: complete records, each
// merged into the session and announced by the receiver.
class PeerModelUpdateDelegate {
public:
    virtual ~PeerModelUpdateDelegate() = default;

    // Its number is its index in the session's table.
    virtual void receivedInputChannel(const InputChannel& channel) = 0;
    virtual void receivedSubmix(const Submix& submix) = 0;
    virtual void receivedSubmixToRemove(const Submix& submix) = 0;
    // One mixer of a mixers message.
    virtual void receivedMixer(const Mixer& mixer) = 0;
};

} // namespace kestrow
