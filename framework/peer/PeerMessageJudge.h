#pragma once

#include "coordinator/PeerModelUpdateDelegate.h"
#include "model/Mixer.h"
#include "model/PeerRole.h"
#include "model/Session.h"
#include "network/RefusalLog.h"
#include "peer/AppDevice.h"
#include "peer/EditOrder.h"
#include "peer/SenderClock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

// Judges every edit a peer sends (channel names, submixes, mixers and their
// names, one or a sync's list): which records and fields of it are taken, by
// the order of edits, and from whom. A request to serve and a client's
// introduction change this copy's role and its clients' records, not its
// session: the peer link's controller takes those. A server
// takes a client's edit of what its session holds unless it knows a later
// edit of the thing, and keeps a client's name of a mixer it does not hold
// yet; a client takes its server's sync and edits; only a server's hardware
// link adds mixers; what a peer may add is bounded. What is refused is said
// once a period. It changes nothing but the order of edits: its ruling says
// what the peer link does. Not thread-safe: its owner calls it from one thread.
class PeerMessageJudge {
public:
    using PacketType = AppDevice::PacketType;

    // Who sent a message, and the clock of the connection it came by.
    struct Sender {
        std::optional<int> key;   // none: our server
        bool introduced;          // a client this server took in
        SenderClock& clock;
    };

    // What the peer link does with a message, in this order: the answer to
    // its sender alone, the sender marked as having spoken (a change of it was
    // taken), the edits sent on to every peer, the change applied here.
    struct Ruling {
        std::optional<QByteArray> answer;
        bool spoke = false;
        std::vector<EditOrder::Edit> relay;
        std::function<void(PeerModelUpdateDelegate&)> apply;
        // The stamps of what `apply` sets, kept beside the values.
        EditStamps stamps;
        bool awaitsMixers = false;   // a client's name waits for its mixer
    };

    PeerMessageJudge(EditOrder& order, RefusalLog::Clock clock);

    // `role` is this copy's; `session` what it holds now.
    Ruling channels(const Sender& from, const QByteArray& payload);
    Ruling channel(const Sender& from, const QByteArray& payload, const Session& session, PeerRole role);
    Ruling submixes(const Sender& from, const QByteArray& payload);
    Ruling submix(const Sender& from, PacketType type, const QByteArray& payload, const Session& session,
                  PeerRole role);
    Ruling mixers(const Sender& from, const QByteArray& payload, const Session& session, PeerRole role);
    Ruling mixerName(const Sender& from, const QByteArray& payload, const Session& session, PeerRole role);
    // The names clients gave mixers this server did not hold, for those
    // `session` now holds, one ruling each.
    std::vector<Ruling> namesOfHeldMixers(const Session& session);

    // A submix's edit, or its removal, as the model takes it.
    static void tellSubmix(PeerModelUpdateDelegate& delegate, PacketType type, const Submix& submix);
    // What sets the value `edit` made, as the model takes it; empty for a
    // frame of no shared value.
    static std::function<void(PeerModelUpdateDelegate&)> applyOf(const EditOrder::Edit& edit);

private:
    using Apply = std::function<void(PeerModelUpdateDelegate&)>;
    // The ruling on a peer's edit of `thing` that changes nothing here; none
    // when it changes the session: only such an edit is taken, and counts as
    // the peer's speaking. One that changes nothing stamps the value the
    // session holds where it is now the latest edit of its thing.
    std::optional<Ruling> unchangedHere(bool changes, const Sender& from, PacketType type, const QJsonObject& record,
                                        const QString& thing, const QByteArray& payload, PeerRole role);
    Ruling takePeerEdit(const Sender& from, PacketType type, const QJsonObject& record, const QString& thing,
                        const QByteArray& payload, const Session& session, PeerRole role, Apply apply);
    std::optional<Mixer> clientsMixer(const Session& session, const Mixer& sent, bool nameApart);
    // A server's record of a mixer it holds, under a name it takes.
    EditOrder::Edit recordNamed(const Session& session, std::uint16_t mixerID, const QString& name);
    Ruling awaitMixer(const Sender& from, const QString& thing, std::uint16_t mixerID, const QString& name,
                      const QJsonObject& record, const QByteArray& payload);

    EditOrder& order_;
    // A peer's stream of refused mixers costs a line a period, as the hardware's does.
    RefusalLog refusedMixers_;
    RefusalLog refusedSubmixes_;
    RefusalLog unchangedEdits_;
    RefusalLog awaitedMixers_;
};

} // namespace kestrow
