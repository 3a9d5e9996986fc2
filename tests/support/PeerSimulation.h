#pragma once

#include "coordinator/KestrowSystem.h"
#include "peer/PeerLinkController.h"

#include "support/LinkRelays.h"
#include "support/SimulatedDnsSd.h"

#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrow::test {

// The peer link's periods divided by `scale`, and what the simulation waits
// for and promises in the same measure.
struct SimulationPeriods {
    int scale = 10;

    std::chrono::milliseconds shipped(std::chrono::milliseconds period) const { return period / scale; }
    PeerLinkController::Settings peer(int copy, const QString& folder) const;
    // How long a record withdrawn without a goodbye stays in the caches.
    std::chrono::milliseconds recordLife() const { return shipped(std::chrono::seconds(120)); }
    std::chrono::milliseconds nameCheck() const { return shipped(std::chrono::seconds(3)); }
    std::chrono::milliseconds probing() const { return shipped(std::chrono::seconds(1)); }
    // After the last event one server, every other copy its client, within
    // this: a server's death noticed, a search, a settling of names, twice
    // over, and as much again for a machine busy with other builds; well below
    // the time a copy seeks a server that went without a goodbye.
    std::chrono::milliseconds electionBound() const { return shipped(std::chrono::seconds(60)); }
    // Nothing changed for this long: the copies are quiet.
    std::chrono::milliseconds quiet() const { return electionBound(); }
    // Edits of one thing on two copies are at least this far apart, beyond the
    // time an edit takes to travel on a busy machine.
    std::chrono::milliseconds editGap() const { return shipped(std::chrono::seconds(3)); }
};

// One event of a schedule.
struct SimulationStep {
    enum class Kind {
        start,
        quit,           // as a user quits
        kill,           // its sockets reset, its records withdrawn by its host
        vanish,         // the host gone without a word: records linger, sockets hang
        cut,            // its cable pulled: on a side of its own
        heal,
        suspend,        // its peer link holds: nothing is read, no timer fires
        resume,
        becomeServer,
        renameMixer,    // `number`: the mixer's id
        regroup,        // `number`: the mixer's id, `group`
        renameSubmix,   // the one shared submix
        hear,           // the rig beside this copy reports mixer `number` to the copies it reaches, and goes on
        awaitClients,   // until this server has `number` clients
        awaitServing,   // until this copy serves or is a connected client
        awaitPublished, // until this copy's service is published
    };
    SimulationStep(Kind kind, int copy, int number = 0, QString text = {}, std::chrono::milliseconds after = {})
        : kind(kind), copy(copy), number(number), text(std::move(text)), after(after)
    {
    }

    Kind kind;
    int copy = 0;
    int number = 0;
    QString text;   // a name
    std::chrono::milliseconds after{0};   // the pause that follows

    std::string describe() const;
};

using SimulationSchedule = std::vector<SimulationStep>;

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
    // Starts and waits until its store is read; false when it never is.
    bool start();
    // As a user quits: the session saved first.
    void quit();
    // As the program is killed once autosave has stored its edits.
    void kill();
    void suspend();
    void resume();
    KestrowSystem& system() { return *system_; }
    PeerLinkController& peers() { return *peers_; }
    PeerRole role() const;
    SimulatedValues values() const;
    // The things PeerEdits.json keeps an edit of.
    std::set<QString> keptThings() const;

private:
    struct Gate;
    const int index_;
    SimulatedDnsSd& dnsSd_;
    LinkRelays& relays_;
    const SimulationPeriods periods_;
    QTemporaryDir folder_;
    const quint16 udpPort_;
    std::unique_ptr<KestrowSystem> system_;
    PeerLinkController* peers_ = nullptr;
    std::shared_ptr<Gate> suspended_;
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

    // Its pauses are in the measure of `periods`.
    static SimulationSchedule randomSchedule(std::uint32_t seed, int copies, SimulationPeriods periods = {});
    // The copies a random schedule of `seed` runs.
    static int copiesFor(std::uint32_t seed);
    static constexpr int firstMixer = 257;
    static constexpr int mixerCount = 2;
    static constexpr int submixChannel = 5;

private:
    struct Edit {
        QString value;
        std::chrono::steady_clock::time_point madeAt;
    };
    void perform(const SimulationStep& step);
    void stop(SimulatedCopy& copy, bool saving = true);
    void hear(SimulatedCopy& copy, int id);
    int sideOf(int copy) const;
    void reportAgain();
    void note(const std::string& line);
    std::string snapshot();
    std::optional<std::string> rolesFault();
    std::vector<std::string> valueFaults(SimulatedCopy& copy, const std::string& where);
    SimulatedValues expected() const;

    const SimulationPeriods periods_;
    const std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    LinkRelays relays_;
    SimulatedDnsSd dnsSd_;
    QTimer ticks_;   // the DNS-SD's probes, caches and name checks
    QTimer rig_;     // the rig's reports, again and again
    std::vector<std::unique_ptr<SimulatedCopy>> copies_;
    std::map<std::string, Edit> latest_;
    std::set<int> heard_;
    // The side each mixer heard is on: its reports reach the copies there.
    std::map<int, int> rigSides_;
    std::set<int> apart_;
    std::map<int, std::set<QString>> keptAtStop_;
    std::vector<std::string> faults_;
    std::vector<std::string> log_;
    std::chrono::steady_clock::time_point lastEvent_ = began_;
};

} // namespace kestrow::test
