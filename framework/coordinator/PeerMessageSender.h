#pragma once

#include "model/EditStamp.h"
#include "model/InputChannel.h"
#include "model/Mixer.h"
#include "model/Submix.h"

#include <cstdint>
#include <functional>

namespace kestrow {

// The changes the coordinator hands to the other copies of the application.
// The peer link decides by its role whether and where each one goes.
class PeerMessageSender {
public:
    virtual ~PeerMessageSender() = default;

    virtual void sendMixer(const Mixer& mixer) = 0;
    // The user renamed the mixer: a rename is kept and may be sent again, the
    // rest of the record is not.
    virtual void sendMixerName(const Mixer& mixer) { sendMixer(mixer); }
    virtual void sendSubmix(const Submix& submix) = 0;
    virtual void sendChannelName(const InputChannel& channel) = 0;
    // The name the hardware reports for a channel: passed on, but no edit of
    // this copy's, so that it never outranks an edit a user made.
    virtual void sendReportedChannelName(const InputChannel& channel) { sendChannelName(channel); }
    // Whether a user renamed the channel, here or on another copy, at a time
    // known: a name the hub reports is older, and the hub gets ours again.
    virtual bool knowsRenameOf(std::int64_t /*channelNumber*/) { return false; }
    // This copy deleted the submix: the others delete it too.
    virtual void removeSubmix(const Submix& submix) = 0;
    // This copy opened another mixer (the session's selectedMixerID).
    virtual void selectedMixerChanged() = 0;
    // Runs `step`, a local edit that changes the session and sends the change,
    // as one step in the order of the peers' changes: no change a peer sends
    // is applied or passed on between the two, so the copies cannot end apart.
    virtual void inOrder(const std::function<void()>& step) { step(); }
    // The session now holds values another copy stored, each with the stamp
    // it was stored with: they take their places in the order of edits.
    virtual void tookInStored(const EditStamps& /*taken*/) {}
};

} // namespace kestrow
