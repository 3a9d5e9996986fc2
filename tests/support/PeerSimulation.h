#pragma once

#include "coordinator/KestrowSystem.h"
#include "peer/PeerLinkController.h"

#include "support/LinkRelays.h"
#include "support/MachineStalls.h"
#include "support/ReadOnlyView.h"
#include "support/SimulatedDnsSd.h"
#include "support/StampBounds.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrow::test {

// What happens in one event of a schedule.
enum class SimulationStepKind {
    start,
    quit,           // as a user quits
    kill,           // as kill -9: sockets reset, records withdrawn by its host, nothing saved
    vanish,         // the host gone without a word: records linger, sockets hang
    cut,            // its cable pulled: on a side of its own
    heal,
    suspend,        // its peer link holds: nothing is read, no timer fires
    resume,
    becomeServer,
    renameMixer,    // `number`: the mixer's id
    regroup,        // `number`: the mixer's id, `text`: its group
    renameSubmix,   // `number`: the submix's channel; made if the copy lacks it
    removeSubmix,   // `number`: the submix's channel
    renameChannel,  // `number`: the channel
    hear,           // the rig beside this copy reports mixer `number` to the copies it reaches, and goes on
    awaitClients,   // until this server has `number` clients
    awaitServing,   // until this copy serves or is a connected client
    awaitPublished, // until this copy's service is published
    awaitOneServer, // until one server names every running copy: a fault once the events so far promised it
    awaitKept,      // until this copy's PeerEdits.json keeps an edit of channel `number`
    awaitHubName,   // until the hub holds channel `number` named `text`
    holdLinkPort,   // another program holds its hardware link's port: the link, and its peer link, wait
    releaseLinkPort, // and until its link has opened and its peer link started
    setClock,       // its user sets its wall clock `number` seconds forth (back when negative)
    restartComputer, // another boot: quit first when it runs, as the system shuts down
    nameOnHub,      // another program names channel `number` `text` on the hub
    loseKeptEdits,  // while it is stopped its PeerEdits.json goes: removed, or damaged when `number` is 1
    sleep,          // its computer sleeps: suspended, its steady clock stopped until it resumes
    forge,          // from its next connection on it claims each edit it sends was made over the latest stamp heard
    saveEvery,      // from its next start its store saves every `number` ms (200 unless set)
    readStores,     // each copy killed since the last, started alone and killed again, its folder put back
    forgeStamp,     // a program on a client's connection on its side renames channel `number` `text`, stamped `stamp`
    readOnlyStart,  // started on a read-only view of stopped copy `number`'s data folder, until it stops
    makeWritable,   // that view mounted for writing again
    awaitFolder,    // until the copy on that view took the folder and stored everything
};

// The peer link's periods divided by `scale`, and what the simulation waits
// for and promises in the same measure.
struct SimulationPeriods {
    int scale = 10;

    std::chrono::milliseconds shipped(std::chrono::milliseconds period) const { return period / scale; }
    // How long a copy may go unheard before its peers give it up: divided as
    // the periods are, but never below a busy machine's delays of single
    // threads, which would drop copies that did nothing wrong.
    std::chrono::milliseconds heardWithin(std::chrono::milliseconds period) const
    {
        return std::max(shipped(period), machineSlack);
    }
    // The silence bound the copies run with.
    std::chrono::milliseconds silence() const { return heardWithin(PeerConnection::KeepAlive().silence); }
    PeerLinkController::Settings peer(int copy, const QString& folder) const;
    // How long a record withdrawn without a goodbye stays in the caches.
    std::chrono::milliseconds recordLife() const { return shipped(std::chrono::seconds(120)); }
    std::chrono::milliseconds nameCheck() const { return shipped(std::chrono::seconds(3)); }
    std::chrono::milliseconds probing() const { return shipped(std::chrono::seconds(1)); }
    // One server, every other copy its client, within this of an event of
    // `kind`, as docs/peer-link.md promises at the shipped periods: one search and a
    // peer found silent, or after a hand-over or a vanished host, the pause,
    // a search and a connection given up.
    std::chrono::milliseconds promisedAfter(SimulationStepKind kind) const;
    // A busy machine's delays of single threads, which no division of the
    // periods shortens; the stalls of the whole process are measured apart.
    static constexpr std::chrono::milliseconds machineSlack{2000};
    // Edits of one thing on two copies are at least this far apart, beyond the
    // time an edit takes to travel on a busy machine.
    std::chrono::milliseconds editGap() const { return shipped(std::chrono::seconds(3)); }
    // Two edits of one thing made on two copies within this cross on their way
    // and may end either way, the same on every copy. A server dates a peer's
    // edit by the quickest frame of its connection, and reads the first frames
    // of a copy that joins only once it has written its syncs: an edit in them
    // comes out that much younger, 6 to 21 ms on a busy machine. Schedules draw
    // such edits 0 to 20 ms apart, or the edit gap or more: at most half that
    // gap tells the two apart also where an overloaded machine stretches a
    // drawn 20 ms past 50, and the frames' way with it.
    std::chrono::milliseconds crossingWindow() const { return std::min(std::chrono::milliseconds(150), editGap() / 2); }
};

// One event of a schedule.
struct SimulationStep {
    using Kind = SimulationStepKind;
    SimulationStep(Kind kind, int copy, int number = 0, QString text = {}, std::chrono::milliseconds after = {})
        : kind(kind), copy(copy), number(number), text(std::move(text)), after(after)
    {
    }

    Kind kind;
    int copy = 0;
    int number = 0;
    QString text;   // a name
    std::chrono::milliseconds after{0};   // the pause that follows
    qint64 stamp = 0;   // a forged stamp, ms since the epoch

    std::string describe() const;
};

using SimulationSchedule = std::vector<SimulationStep>;

// What a random schedule may draw beyond what it always does: shapes that
// fail on faults still being mended, left out of the suite until then.
struct ScheduleDraws {
    // Before a start of a copy that ran before, its PeerEdits.json removed or damaged.
    bool keptEditsLost = false;
    // In one power-cut seed of two, stores that save at the shipped period,
    // so that the cut may fall before they save the last edits.
    bool storesSaveSlowly = false;
};

// What a copy's session holds of the things the simulation edits.
struct SimulatedValues {
    std::map<std::string, QString> things;
    std::set<int> mixers;
    bool operator==(const SimulatedValues&) const = default;
    std::string describe() const;
};

// One copy of the whole system in this process: its own data folder (the
// store and PeerEdits.json), the real peer link over the simulated DNS-SD and
// loopback TCP through the relays, its hardware link on a loopback port of
// its own with no rig behind it.
class SimulatedCopy {
public:
    SimulatedCopy(int index, SimulatedDnsSd& dnsSd, LinkRelays& relays, SimulationPeriods periods);
    ~SimulatedCopy();

    int index() const { return index_; }
    std::string name() const;
    bool isRunning() const { return system_ != nullptr; }
    bool isSuspended() const { return suspended_ != nullptr; }
    // While held, the copy's hardware link cannot open, and so its peer link
    // does not start; the link tries again every 100 ms.
    void holdLinkPort(bool held);
    bool isLinkPortHeld() const { return portHolder_ != nullptr; }
    // Starts and waits until its store is read; false when it never is.
    bool start();
    // From its next start on, its store saves every `period`.
    void setSavePeriod(std::chrono::milliseconds period) { savePeriod_ = period; }
    // While it is stopped: started, and once its peer link has started (its
    // kept edits laid over what its store read) and `holds` says so, or
    // `within` has passed, killed again with its data folder put back as it
    // was. What its session showed then; nothing when it never started.
    std::optional<SimulatedValues> readAlone(const std::function<bool(const SimulatedValues&)>& holds,
                                             std::chrono::milliseconds within);
    // While it is stopped: started on a read-only view of `other`'s data
    // folder, which it keeps until it stops; false when no view can be made.
    bool startReadOnlyOn(const SimulatedCopy& other);
    bool isOnAnotherFolder() const { return view_ != nullptr; }
    bool makeWritable() const { return view_ && view_->makeWritable(); }
    // Until a save of its session is written: it holds its folder.
    bool storesAll(std::chrono::milliseconds within);
    // As a user quits: the session saved first.
    void quit();
    // As kill -9: what its periodic saves stored stays, nothing more is
    // written. False when the disk could not be taken at the kill.
    bool kill();
    void suspend();
    // Suspended, and its steady clock stops until it resumes; its boot clock runs on.
    void sleep();
    void resume();
    // As its user sets the computer's clock, running or not; the boot clock runs on.
    void setClockBy(std::chrono::milliseconds change) { *wallOffset_ += change.count(); }
    // Its wall clock as its user set it, ms since the epoch.
    qint64 wallClock() const;
    // While it is stopped: its PeerEdits.json removed, or damaged, so that
    // the copy moves it aside as it starts.
    void loseKeptEdits(bool damaged);
    // As its computer starts again, while the copy is stopped: a boot of
    // another id, its boot clock counting from zero.
    void restartComputer();
    KestrowSystem& system() { return *system_; }
    PeerLinkController& peers() { return *peers_; }
    PeerRole role() const;
    SimulatedValues values() const;
    // The things PeerEdits.json keeps an edit of.
    std::set<QString> keptThings() const;

private:
    struct Gate;
    class SteadyClock;
    const int index_;
    SimulatedDnsSd& dnsSd_;
    LinkRelays& relays_;
    const SimulationPeriods periods_;
    QTemporaryDir folder_;
    const quint16 udpPort_;
    // The folder it runs on: its own, or another copy's seen read-only.
    QString folder() const;
    std::unique_ptr<ReadOnlyView> view_;
    std::unique_ptr<KestrowSystem> system_;
    PeerLinkController* peers_ = nullptr;
    std::shared_ptr<Gate> suspended_;
    std::unique_ptr<QUdpSocket> portHolder_;
    std::chrono::milliseconds savePeriod_{200};
    // How far its wall clock reads from the system's.
    std::shared_ptr<std::atomic<qint64>> wallOffset_ = std::make_shared<std::atomic<qint64>>(0);
    // Its steady clock, which stops while its computer sleeps.
    std::shared_ptr<SteadyClock> steady_;
    // Its computer's boots: the copies share this process, and each counts
    // its own, from a start of its computer set apart from the others'.
    int boots_ = 1;
    qint64 bootedAt_;   // on this process's boot clock
};

// Several copies driven by a schedule; then, with the stopped ones started,
// the suspended resumed and the cables back, the checks with everything quiet:
// one server that every other copy is a client of, reached within the bound
// after the last event; the latest edit of each thing by when it was made on
// every copy, and in every store (each copy started again alone); no copy's
// PeerEdits.json ever lost a thing across a stop.
class PeerSimulation {
public:
    PeerSimulation(int copies, SimulationPeriods periods = {});
    ~PeerSimulation();

    // Each copy hears the rig's first mixers once, alone, before the schedule.
    void prepare();
    // The hub reports its channel names to the servers beside it every half second.
    void setHubReports(bool on) { hubReports_ = on; }
    void run(const SimulationSchedule& schedule);
    struct SettleOptions {
        // The stopped copies started, the suspended resumed, the cables back first.
        bool startStopped = true;
        // Then each copy started again alone, to read what its store kept.
        bool stores = true;
    };
    // The faults found, one a line; empty when every check held.
    std::vector<std::string> settleAndCheck(SettleOptions options);
    std::vector<std::string> settleAndCheck() { return settleAndCheck(SettleOptions{}); }
    // What happened, step by step with the time it ran at, and each copy's state.
    std::string report();
    // `what` fails with `faults`, and the report.
    std::string failure(const std::string& what, const std::vector<std::string>& faults);

    // Its pauses are in the measure of `periods`.
    static SimulationSchedule randomSchedule(std::uint32_t seed, int copies, SimulationPeriods periods = {},
                                             ScheduleDraws draws = {});
    // The copies a random schedule of `seed` runs.
    static int copiesFor(std::uint32_t seed);
    static constexpr int firstMixer = 257;
    static constexpr int mixerCount = 2;
    static constexpr int submixChannel = 5;   // and the one after it
    static constexpr int firstChannel = 21;
    static constexpr int channelCount = 2;
    // Two edits of one thing made on one copy within this of each other may
    // end either way, the same on every copy: the order's clock counts milliseconds.
    static constexpr std::chrono::milliseconds editResolution{2};

private:
    struct Edit {
        QString value;
        std::chrono::steady_clock::time_point madeAt;
        qint64 wallClock = 0;   // its copy's, as its user set it
        int copy = 0;
        bool crossesEarlier = false;   // made too shortly after the one before to be ordered
        // The edit of the thing its copy showed as its user made it, if any.
        std::optional<std::size_t> madeOver;
        // What its copy showed of the thing as its user made it.
        QString shownBefore;
        // What each other running copy showed of it then.
        std::map<int, QString> shownElsewhere;
        // Its copy was killed before its kept edits file could hold it, and
        // no other copy had it: it may be lost.
        bool keptNowhere = false;
        StampBounds::Range stamp;
        // A forger's, sent as a client's: `copy` is the server that took it,
        // which keeps it as a peer's edit, not its user's.
        bool forged = false;
    };
    // When a copy's peer thread was held, the last span open while it is.
    struct HeldSpan {
        std::chrono::steady_clock::time_point from;
        std::optional<std::chrono::steady_clock::time_point> to;
    };
    void perform(const SimulationStep& step);
    // A forger's rename on a client's connection to its server, `copy`'s
    // where it is a client; false when no server and client are linked there.
    bool forgeStamp(const SimulationStep& step);
    void noteEdit(SimulatedCopy& maker, const std::string& thing, const QString& value,
                  const std::optional<StampBounds::Range>& forged);
    void stop(SimulatedCopy& copy, bool saving = true);
    void hear(SimulatedCopy& copy, int id);
    int sideOf(int copy) const;
    void reportAgain();
    void reportHubNames();
    void note(const std::string& line);
    std::string snapshot();
    std::optional<std::string> rolesFault();
    // `alone`: the copy was started alone on its store.
    std::vector<std::string> valueFaults(SimulatedCopy& copy, const std::string& where, bool alone = false);
    bool laidOverByStamps(const std::vector<Edit>& made, int copy, const QString& laid, const QString& kept) const;
    SimulatedValues expected() const;
    std::set<QString> mayEndOn(const std::vector<Edit>& made) const;
    // The same with the edits `dropped` left out.
    std::set<QString> mayEndOn(const std::vector<Edit>& made, const std::vector<bool>& dropped) const;
    // How long the peer thread of `copy` ran from `since` until `until`.
    std::chrono::steady_clock::duration ranBetween(int copy, std::chrono::steady_clock::time_point since,
                                                   std::chrono::steady_clock::time_point until) const;
    // As `copy` is killed: its edits that its kept edits file could not hold
    // yet and that no other copy shows.
    void noteEditsKeptNowhere(SimulatedCopy& copy);
    bool stampedBelowAnother(const std::vector<Edit>& made, const std::vector<bool>& dropped,
                             std::size_t index) const;
    // What a killed copy's store, read alone, must hold: each of its own
    // edits it showed at the kill that its kept edits file could hold by then.
    std::map<std::string, QString> keptOwnEdits(const SimulatedCopy& copy) const;
    // Each copy killed since the last reading, started alone and killed again.
    void readStoresAlone();
    // As the copy on a read-only view takes the folder: the edits its take-in
    // may leave out (below).
    void noteTakenIn(SimulatedCopy& copy);

    const SimulationPeriods periods_;
    // What the machine held this process, which no bound charges to the copies.
    MachineStalls stalls_;
    const std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    LinkRelays relays_;
    SimulatedDnsSd dnsSd_;
    QTimer ticks_;   // the DNS-SD's probes, caches and name checks
    QTimer rig_;     // the rig's reports, again and again
    std::vector<std::unique_ptr<SimulatedCopy>> copies_;
    // Every edit of each thing, in the order made.
    std::map<std::string, std::vector<Edit>> edits_;
    StampBounds stamps_;
    // When each copy's computer last started again, if it did.
    std::map<int, std::chrono::steady_clock::time_point> booted_;
    std::set<int> heard_;
    // The side each mixer heard is on: its reports reach the copies there.
    std::map<int, int> rigSides_;
    // The names of the channels the hub reports, once it holds any.
    std::map<int, QString> hubNames_;
    // Off unless asked for: the fixed schedules but those of the hub's names
    // run without it.
    bool hubReports_ = false;
    // The group each mixer holds, as it reports it.
    std::map<int, std::int64_t> rigGroups_;
    // The value copies ended on, of things two edits made at once left open.
    std::map<std::string, QString> endedOn_;
    std::set<int> apart_;
    std::map<int, std::set<QString>> keptAtStop_;
    // Of each copy killed since the stores were last read alone, what its store must hold.
    std::map<int, std::map<std::string, QString>> keptAtKill_;
    // The copies started alone to read their stores: a side of their own, no rig, no hub.
    std::set<int> alone_;
    std::map<int, std::vector<HeldSpan>> held_;
    // A copy started on a read-only view of another's folder, until it stops.
    struct ReadOnlyRun {
        int owner = 0;
        std::chrono::steady_clock::time_point since;
        SimulatedValues read;    // what it showed as it started
        SimulatedValues stored;  // what the owner showed as it started there
        bool tookFolder = false;
    };
    std::map<int, ReadOnlyRun> readOnly_;
    std::vector<std::string> faults_;
    std::vector<std::string> log_;
    std::chrono::steady_clock::time_point lastEvent_ = began_;
    // When one server must stand by, as the events so far promise, and the
    // event that promise stems from.
    std::chrono::steady_clock::time_point settleBy_ = began_;
    std::chrono::steady_clock::time_point settleFrom_ = began_;
    std::chrono::steady_clock::time_point lastHandOver_ = began_ - std::chrono::hours(1);
    bool lostRequest_ = false;
};

} // namespace kestrow::test
