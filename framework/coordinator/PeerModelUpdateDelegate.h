#pragma once

#include "model/EditStamp.h"
#include "model/InputChannel.h"
#include "model/Mixer.h"
#include "model/Submix.h"

#include <vector>

namespace kestrow {

// What the peer link hands over from the other copies: complete records, each
// merged into the session and announced by the receiver.
class PeerModelUpdateDelegate {
public:
    virtual ~PeerModelUpdateDelegate() = default;

    // Its number is its index in the session's table.
    virtual void receivedInputChannel(const InputChannel& channel) = 0;
    // The server's channel table; every entry's number is an index of the
    // session's table. Entries it does not name stay as they are.
    virtual void receivedChannelNames(const std::vector<InputChannel>& channels) = 0;
    // The server's submixes, each replacing the one with its hash; none is removed.
    virtual void receivedSubmixes(const std::vector<Submix>& submixes) = 0;
    virtual void receivedSubmix(const Submix& submix) = 0;
    virtual void receivedSubmixToRemove(const Submix& submix) = 0;
    // The mixers of one mixers message, merged in one change of the session
    // and announced one by one.
    virtual void receivedMixers(const std::vector<Mixer>& mixers) = 0;
    // A mixer's new name alone; nothing else of the mixer changes.
    virtual void receivedMixerName(std::uint16_t id, const QString& name) = 0;
    // The stamps of the edits that just set values of the session (a peer's,
    // or this copy's own), by thing: kept beside the values, and stored with them.
    virtual void stampedEdits(const EditStamps& /*stamps*/) {}
};

} // namespace kestrow
