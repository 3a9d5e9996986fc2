#pragma once

#include "StopSchedule.h"

#include "support/HeadlessCopy.h"
#include "support/MachineStalls.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrow::test {

// A schedule of renames and stops run over copies on hosts of their own,
// and the checks once it is over: one server that names every other copy
// as its client, by the bound the election promises after what happened
// last, and the latest rename of each thing, by when it was made, on every
// copy and in every store.
class StoppedCopiesRun {
public:
    using Clock = std::chrono::steady_clock;

    // A thing the schedule renames.
    struct Thing {
        enum class Kind { channel, mixer };
        Kind kind;
        int number = 0;
        QString describe() const;
    };

    // `copies` are running, settled, and named as their peers know them.
    StoppedCopiesRun(std::vector<Copy*> copies, QStringList names, std::vector<Thing> things);

    QStringList thingNames() const;
    void run(const StopSchedule& schedule);
    // Every copy let go on first. The faults found, one a line.
    std::vector<std::string> settleAndCheck();
    // Each store holds what the copies ended with, within an autosave period
    // (while the rig answers).
    std::vector<std::string> storeFaults();
    // Each copy quit, and started again alone on its store, holds it.
    std::vector<std::string> restartedAloneFaults();
    // What happened, step by step, and what each copy held last.
    std::string report() const;

    // Two renames made within this of each other on two copies may end
    // either way, the same on every copy: within the time a frame takes on
    // its way on a loaded machine, more than the rounding of ages.
    static constexpr std::chrono::milliseconds editResolution{20};
    // One server within this of a stop or its end, and of a kill or a start,
    // as docs/peer-link.md promises at the shipped periods (a search of 6 s, longer
    // than these copies' own); plus a busy machine's delays of single
    // processes, and the time the machine held this one.
    static constexpr std::chrono::seconds afterAStop{18};
    static constexpr std::chrono::seconds afterAStart{12};
    static constexpr std::chrono::seconds machineSlack{2};

private:
    struct Edit {
        int copy = 0;
        QString name;
        Clock::time_point written;
        Clock::time_point answered;
        std::set<QString> asLate;   // names of renames made within the resolution before it
    };

    void perform(const StopStep& step);
    void rename(int copy, int thing, const QString& name);
    void eventBound(std::chrono::seconds bound);
    QString held(const Dump& dump, int thing) const;
    std::optional<std::string> rolesFault(const std::vector<Dump>& dumps) const;
    std::vector<std::string> valueFaults(const Dump& dump, const std::string& where);
    std::string snapshot(const std::vector<Dump>& dumps) const;
    std::vector<Dump> dumps();
    void note(const std::string& line);

    std::vector<Copy*> copies_;
    QStringList names_;
    std::vector<Thing> things_;
    std::vector<bool> stopped_;
    std::vector<bool> running_;
    std::map<int, Edit> latest_;
    // Of each thing renamed twice within the resolution, what the first copy
    // looked at ended with.
    std::map<int, QString> endedOn_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point lastEvent_ = started_;
    Clock::time_point settleBy_ = started_;
    Clock::time_point settleFrom_ = started_;   // the event settleBy_ stems from
    MachineStalls stalls_;
    std::vector<std::string> notes_;
    std::string lastSnapshot_;
};

} // namespace kestrow::test
