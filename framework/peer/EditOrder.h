#pragma once

#include "model/InputChannel.h"
#include "model/Session.h"
#include "model/Submix.h"
#include "peer/AppDevice.h"
#include "peer/EditTime.h"
#include "peer/PeerMessages.h"
#include "peer/SenderClock.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace kestrow {

// Of two edits of one thing (a channel, a submix, a mixer's name) the later
// stays, on every copy, by their EditTime. Each copy orders edits of known
// time by a steady clock of its own; an edit that travels (live, kept for the
// next server, or in a server's sync) says how long ago it was made, so
// copies whose clocks differ by minutes still order alike, and a frame read
// late is dated by its making, not its reading. One whose making time nothing
// tells travels as a week old. A user's edit also carries its stamp: its
// maker's wall clock, raised past the stamp of the edit it was made over
// alone, so that it ranks after that one whatever the clocks read while
// edits made apart rank by their makers' clocks, and that edit's stamp.
// Keeps this copy's edits for the next server: those made while searching,
// the latest it sent of each thing, and a server's latest ones for when it
// stops serving. Not thread-safe: its owner calls it from one thread.
class EditOrder {
public:
    using PacketType = AppDevice::PacketType;
    using SteadyClock = EditTime::SteadyClock;

    // One change sent to the peers, and what and when it changed.
    struct Edit {
        PacketType type;
        QByteArray frame;
        std::optional<QString> thing;   // none for mixer records
        EditTime madeAt;
        bool madeHere = false;   // by this copy's user
    };
    // The message a kept edit's frame carries; none where it does not read as one.
    static std::optional<peer_messages::Message> messageOf(const Edit& edit);

    struct Settings {
        // Kept edits, and things of each kind (channels, mixer names, submixes)
        // whose latest edit is known: every channel and mixer name of the
        // largest session, and as many submixes as peers may add.
        std::size_t maximumKept = 512;
        std::size_t maximumLatest = 4096;
        // Clients' names of mixers this server does not hold yet.
        std::size_t maximumAwaitingMixers = 256;
        // ms since the epoch as the user set it: for the times older copies
        // read, on the wire and in the kept edits.
        std::function<qint64()> wallClock;
        std::function<SteadyClock::time_point()> steadyClock = [] { return SteadyClock::now(); };
        // When frames are written and read, to know one read late, and when
        // kept edits were made, with the start of this computer it counts from.
        std::function<qint64()> bootClock = &SenderClock::bootClock;
        QString bootId;
    };

    explicit EditOrder(Settings settings);

    // Grows with every change of the latest edits.
    std::uint64_t revision() const { return revision_; }

    static QString channelThing(std::int64_t number);
    static QString submixThing(const Submix& submix);
    static QString mixerThing(std::uint16_t id);

    // Made at `time`; now without one.
    Edit edit(PacketType type, QByteArray frame, std::optional<QString> thing,
              std::optional<EditTime> time = std::nullopt) const;
    // Made by this copy's user `age` ago, on its clocks.
    EditTime madeAgo(std::chrono::milliseconds age) const;

    // This copy's own edit: the latest of its thing. A user's is stamped
    // past the edit of its thing it was made over and every stamp heard.
    Edit made(Edit edit);

    // A peer's edit of `thing` (`record` as it travels on, `payload` as it
    // came): taken unless this server knows a later edit of the thing, whose
    // frame then goes back to the sender. Taken, it is the latest of its thing,
    // and an edit of ours it replaces is no longer ours to send again; but
    // one our server passes on that is older than an edit we sent it leaves
    // ours the latest, kept for the next server. `sender` is the clock of the
    // connection it came by.
    struct Verdict {
        std::optional<Edit> taken;
        std::optional<QByteArray> later;
    };
    Verdict received(PacketType type, const QJsonObject& record, const QString& thing, const QByteArray& payload,
                     bool serving, SenderClock& sender);
    // A peer's edit of what this server's session holds already: not taken,
    // but the latest of its thing when it is later than the one known, so that
    // an edit made between the two and sent again after it undoes neither;
    // then it is returned, for the clients to hold too, so that their users'
    // edits are made over it. So is one of a thing with no latest edit known
    // (a removal of a submix this session never held), or the edit it was made
    // over, taken later, would undo it; bounded as every latest edit is, so
    // that a stream of them pushes out neither a channel's nor a held
    // submix's latest edit.
    std::optional<Edit> heardAgain(PacketType type, const QJsonObject& record, const QString& thing,
                                   const QByteArray& payload, SenderClock& sender);

    // Whether the latest edit of `thing` known is a user's, made here or on
    // another copy, of any time: a name the hub reports must not undo it, as
    // the hub may never have had it.
    bool knowsUsersEdit(const QString& thing) const;
    // When the latest edit of `thing` known was made, where it set the value
    // `record` holds.
    std::optional<EditTime> latestTimeIfOf(PacketType type, const QJsonObject& record, const QString& thing) const;
    // The latest edit known of `thing` where `session` lacks what it set (a
    // start kept another copy's edit without laying it over a store that held
    // no stamp of the thing).
    std::optional<Edit> latestLackedBy(const Session& session, const QString& thing) const;

    // The bytes to write: an edit of a thing says how long ago it was made.
    QByteArray wireFrame(const Edit& edit) const;

    // A record of this server's sync, with the age of its thing's latest edit
    // when one is known; copies that know no ages ignore the keys. Where
    // `held` (the session's) stamps the record's value by another edit than
    // the latest known, the record says that edit's stamp.
    QJsonObject synced(QJsonObject record, const QString& thing, const EditStamps& held = {}) const;
    // The latest edit of each submix known removed, oldest first: a server's
    // sync lists only the submixes it holds.
    std::vector<Edit> latestRemovals() const;
    // When each record of a server's sync list says its latest edit was made, by position.
    std::vector<std::optional<EditTime>> syncedTimes(const QByteArray& listPayload, SenderClock& sender);
    // A record of our server's sync made at `time`: the latest of its thing
    // unless a later edit of it is known here.
    void noteSynced(PacketType type, const QJsonObject& record, const QString& thing, EditTime time);

    // The latest edit of each thing as a store keeps it across a restart,
    // with the time it was made on the wall clock, on the boot clock and, a
    // user's, on its maker's clock.
    QJsonArray latestToStore() const;
    // What a store kept: each edit is the latest of its thing, made when the
    // boot clock says, or of unknown time when it cannot (another boot), and
    // is kept for the next server, as one made while searching is. One of a
    // mixer `session` does not hold is left out: it waits for the next peer's
    // edit of its thing, which asks again with the session then held; until
    // then it is stored again as it was. Each value `session` holds with its
    // stamp is the edit that set it: where a kept edit of its thing is
    // later, whoever made either, the kept one is laid over the session
    // (takeUnsaved); else the stored value is the latest of its thing.
    void restoreLatest(const QJsonArray& stored, const Session& session);
    // Values `session` now holds as another copy stored them, each with the
    // stamp it was stored with (`taken`): the latest of their things unless a
    // later edit of them is known here.
    void tookIn(const Session& session, const EditStamps& taken);
    void restoreWaiting(const QString& thing, const Session& session);
    // The restored latest edits that the stored session lacked and that are
    // later than the value it holds (it is saved only while this copy is
    // connected and once in a period; the kept edits always), taken out: laid
    // over the session as the link starts. Of a value stored without a stamp
    // only this copy's user's: another copy's comes again from the server.
    std::vector<Edit> takeUnsaved();
    // The stamps of restored latest edits whose values the stored session
    // holds as they are, but stamped earlier or not at all (a store of the
    // release before), taken out: the session takes them as the link starts,
    // so that it offers each value with the stamp of the latest edit of it.
    EditStamps takeStampsOfHeldValues();

    // Edits made while searching, sent after the next server's sync; false
    // when the oldest gave way.
    bool keepUntilConnected(Edit edit);
    std::deque<Edit> takeKept();
    // Sent to our server: the latest of each thing stays for the next one.
    void sentToServer(const Edit& edit);
    const std::deque<Edit>& sentToServer() const { return sent_; }
    // Applied and sent by this server, for the server it may yield to.
    void served(const Edit& edit);

    // A client's name of a mixer this server does not hold yet (its copy may
    // list a mixer the rig has not reported here): kept, the later of two for
    // one mixer, until the session holds the mixer; false when the oldest
    // kept gave way. Kept only while this copy serves.
    bool awaitMixer(std::uint16_t mixerID, const QString& name, const QJsonObject& record, const QByteArray& payload,
                    SenderClock& sender);
    bool awaitsMixers() const { return !awaiting_.empty(); }
    // The names kept for mixers `session` now holds, taken out; each that
    // changes its mixer's name and is not older than a later edit of it known
    // here is now the latest of its mixer.
    struct AwaitedName {
        std::uint16_t mixerID = 0;
        QString name;
        Edit edit;
    };
    std::vector<AwaitedName> namesOfHeldMixers(const Session& session);

    // The server went: what was sent to it goes to the next one first.
    void serverLost();
    // Serving: this copy's session holds what it kept, which its clients get
    // in their sync; they stay kept in case it stops serving.
    void startServing();
    // Whatever ends the serving (a yield, a hand-over, its link started again
    // or stopped): what it served follows the next server's sync, which would
    // undo it.
    void stopServing();

    // Whether a peer's edit changes `session`: only such an edit counts as the
    // peer's speaking. A name of a mixer the session does not hold changes
    // nothing, and is not taken at all (`holdsMixer`).
    static bool changes(const Session& session, const InputChannel& channel);
    static bool changes(const Session& session, PacketType type, const Submix& submix);
    static bool changes(const Session& session, std::uint16_t mixerID, const QString& name);
    static bool holdsMixer(const Session& session, std::uint16_t mixerID);

    // What a session keeps beside a value of when the edit that set it was
    // made, and back: a stored stamp dates nothing on a steady clock.
    static EditStamp stampOf(const EditTime& time);
    static EditTime timeOf(const EditStamp& stamp);

private:
    // Whether a stored edit is done with: restored, or unreadable.
    bool restore(const QJsonObject& entry, const Session& session);
    // Notes each of `session`'s values that `stamps` stamps as a user's edit
    // made then, unless a later edit of its thing is known.
    void noteStoredValues(const Session& session, const EditStamps& stamps);
    void noteLatest(const Edit& edit);
    void forgetEarlier(const Edit& edit);
    // The kind of thing an edit changes: a removal is of a submix.
    static PacketType kindOf(PacketType type);
    // An edit of unknown time is as old as an edit may be.
    std::chrono::milliseconds ageOf(const Edit& edit) const;
    // What a server answers an earlier edit with: its latest of the thing.
    QByteArray answer(const Edit& latest) const;
    // An edit of a thing as it travels, made `age` ago, with its stamps.
    QByteArray stampedFrame(const Edit& edit, std::chrono::milliseconds age) const;
    // When a user's edit was made by its maker's clock; none for the hub's.
    static std::optional<qint64> makersClock(const Edit& edit);
    // When a peer's edit was made: the age it says, and how much later than
    // its connection's quickest frame it is read; none when it says no age.
    std::optional<EditTime> timeOnArrival(const QByteArray& payload, SenderClock& sender);
    std::optional<EditTime> timeOnArrival(const QJsonObject& stamped, qint64 now, SenderClock& sender);

    const Settings settings_;
    // Read from the store at the start, then made while searching: sent after
    // the sync of the server this copy joins.
    std::deque<Edit> restored_;
    std::deque<Edit> kept_;
    // Sent to our server, the latest of each thing, kept for the next one: a
    // server may pass an edit back to its sender and die before the others
    // have it. A peer's later edit of the thing replaces ours.
    std::deque<Edit> sent_;
    // What this server applied and sent, in order, but for mixer records: the
    // sync of the server it joins next would undo them.
    std::deque<Edit> served_;
    // The latest edit this copy applied of each thing.
    std::map<QString, Edit> latest_;
    // The things of latest_ of each kind in the order they give way, so that
    // a full kind costs an edit no walk through every latest edit.
    using GivingWay = std::tuple<bool, std::pair<bool, qint64>, QString>;
    static GivingWay givingWay(const Edit& edit);
    std::map<PacketType, std::set<GivingWay>> latestOfKind_;
    // Clients' names of mixers the session does not hold yet, by mixer.
    std::map<std::uint16_t, AwaitedName> awaiting_;
    // Stored latest edits whose records the session did not hold yet, by thing.
    std::map<QString, QJsonObject> waiting_;
    // Restored latest edits that the stored session lacked.
    std::vector<Edit> unsaved_;
    std::vector<Edit> restamped_;
    std::uint64_t revision_ = 0;
    // The order clock: this copy's wall clock, never read twice alike.
    qint64 clock_ = 0;
};

} // namespace kestrow
