/*
 * Plays a schedule against running copies and judges what they end up holding. run() carries out
 * the steps and keeps in latest_ the last rename accepted for each thing, along with which copies
 * are stopped or down and by when roles should have settled. settleAndCheck() comes next: it
 * brings copies back, waits, and compares their dumps with latest_, fixing in endedOn_ the winner
 * of renames made close together. storeFaults() and restartedAloneFaults() measure against that
 * winner, and the latter goes last because it quits the copies.
 */
#include "StoppedCopiesRun.h"

#include "StoredNames.h"

#include "support/SettleWatch.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <sstream>

namespace kestrow::test {

using namespace std::chrono_literals;

namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

// Cut to whole milliseconds for the notes: a gap of 20.4 ms is printed as 20, while rename()
// compares the uncut duration with editResolution and finds it beyond.
long long msBetween(StoppedCopiesRun::Clock::time_point from, StoppedCopiesRun::Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

QString StoppedCopiesRun::Thing::describe() const
{
    return (kind == Kind::channel ? QStringLiteral("channel %1") : QStringLiteral("mixer %1")).arg(number);
}

// The copies stay the caller's and have to outlive the run. Both flag lists are sized from the
// member copies_, declared before them, since the parameter has been moved from by then.
StoppedCopiesRun::StoppedCopiesRun(std::vector<Copy*> copies, QStringList names, std::vector<Thing> things)
    : copies_(std::move(copies)),
      names_(std::move(names)),
      things_(std::move(things)),
      stopped_(copies_.size(), false),
      running_(copies_.size(), true)
{
}

QStringList StoppedCopiesRun::thingNames() const
{
    QStringList names;
    for (const Thing& thing : things_)
        names << thing.describe();
    return names;
}

// Times count from the construction of the run, when started_ is set, not from the call of run().
void StoppedCopiesRun::note(const std::string& line)
{
    notes_.push_back(std::to_string(msBetween(started_, Clock::now())) + " ms: " + line);
}

void StoppedCopiesRun::run(const StopSchedule& schedule)
{
    for (const StopStep& step : schedule) {
        perform(step);
        runEventsFor(step.after);
    }
}

// Keeps the furthest deadline, not the newest: a stop at 10 s sets 28 s, and a kill at 12 s, good
// for 24 s, leaves that and settleFrom_ alone while lastEvent_ moves to 12 s.
void StoppedCopiesRun::eventBound(std::chrono::seconds bound)
{
    lastEvent_ = Clock::now();
    if (lastEvent_ + bound > settleBy_) {
        settleBy_ = lastEvent_ + bound;
        settleFrom_ = lastEvent_;
    }
}

void StoppedCopiesRun::perform(const StopStep& step)
{
    const auto index = static_cast<std::size_t>(step.copy);
    Copy& copy = *copies_[index];
    std::string line = step.describe(names_, thingNames());
    switch (step.kind) {
    case StopStep::Kind::rename:
        rename(step.copy, step.thing, step.name);
        return;
    case StopStep::Kind::stop:
        copy.pause(true);
        stopped_[index] = true;
        eventBound(afterAStop);
        break;
    case StopStep::Kind::resume:
        copy.pause(false);
        stopped_[index] = false;
        eventBound(afterAStop);
        break;
    case StopStep::Kind::kill:
        copy.kill();
        // The schedule kills a copy while it is held. Clearing the flag makes settleAndCheck()
        // start it without first trying to resume a process that is gone.
        stopped_[index] = false;
        running_[index] = false;
        eventBound(afterAStart);
        break;
    case StopStep::Kind::start:
        running_[index] = copy.startAgain();
        if (!running_[index])
            line += " (did not start)";
        eventBound(afterAStart);
        break;
    }
    note(line);
}

// Sends one rename and, if it is accepted, makes it the expected name of the thing. A skipped or
// refused one leaves latest_ as it was, so the rename before it stays the one the checks ask for.
void StoppedCopiesRun::rename(int copy, int thing, const QString& name)
{
    const auto index = static_cast<std::size_t>(copy);
    const Thing& renamed = things_[static_cast<std::size_t>(thing)];
    std::string line = text(names_[copy]) + " renames " + text(renamed.describe()) + " \"" + text(name) + "\"";
    if (!running_[index] || stopped_[index]) {
        note(line + " (skipped: not running)");
        return;
    }
    const QString command = (renamed.kind == Thing::Kind::channel ? QStringLiteral("channel %1 %2")
                                                                   : QStringLiteral("mixer-name %1 %2"))
                                .arg(renamed.number)
                                .arg(name);
    // The copy took the rename somewhere between these two times. The gap to the next one runs
    // from the earlier answer to the later writing, the shortest it can have been: one written at
    // 100 ms and answered at 108, then another written at 125, gives 17 ms, within the 20 of
    // editResolution.
    const Clock::time_point written = Clock::now();
    const QStringList reply = copies_[index]->command(command);
    const Clock::time_point answered = Clock::now();
    if (!reply.filter(QStringLiteral("error ")).isEmpty()) {
        note(line + " (refused: " + text(reply.join(QLatin1Char(' '))) + ")");
        return;
    }
    Edit made{copy, name, written, answered, {}};
    if (const auto last = latest_.find(thing); last != latest_.end()) {
        const auto apart = written - last->second.answered;
        line += ", " + std::to_string(msBetween(last->second.answered, written)) + " ms after \""
                + text(last->second.name) + "\"";
        // Too close to tell apart on two copies: either may stay. One copy's
        // renames keep their order.
        if (apart <= editResolution && last->second.copy != copy) {
            // Carried along a chain: R1, R2 on another copy 15 ms later and R3 on a third 15 ms
            // after that leave R1 and R2 both acceptable beside R3.
            made.asLate = last->second.asLate;
            made.asLate.insert(last->second.name);
        }
    }
    latest_[thing] = std::move(made);
    note(line);
}

std::vector<Dump> StoppedCopiesRun::dumps()
{
    std::vector<Dump> all;
    for (Copy* copy : copies_)
        all.push_back(copy->dump());
    return all;
}

QString StoppedCopiesRun::held(const Dump& dump, int thing) const
{
    const Thing& asked = things_[static_cast<std::size_t>(thing)];
    const std::map<int, QString>& names = asked.kind == Thing::Kind::channel ? dump.channels : dump.mixers;
    const auto found = names.find(asked.number);
    return found == names.end() ? QStringLiteral("(none)") : found->second;
}

std::optional<std::string> StoppedCopiesRun::rolesFault(const std::vector<Dump>& dumps) const
{
    std::vector<std::size_t> servers;
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        const QString& role = dumps[i].role;
        if (role == QStringLiteral("server"))
            servers.push_back(i);
        else if (role != QStringLiteral("client"))
            return text(names_[static_cast<qsizetype>(i)]) + " is " + (role.isEmpty() ? "not answering" : text(role));
    }
    if (servers.size() != 1)
        return std::to_string(servers.size()) + " servers";
    std::multiset<QString> others;
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        if (i != servers.front())
            others.insert(names_[static_cast<qsizetype>(i)]);
    }
    // Multisets, so a client named twice counts as wrong too: with a serving b and c, {b, c}
    // passes while {b} and {b, b, c} do not.
    const std::multiset<QString>& named = dumps[servers.front()].clients;
    if (named != others) {
        std::string line = "the server names as its clients";
        for (const QString& name : named)
            line += " " + text(name);
        return line + ", not every other copy once";
    }
    return std::nullopt;
}

// Holds no times and lists clients in the set's sorted order, so an unchanged state gives the same
// text at each look of the watch.
std::string StoppedCopiesRun::snapshot(const std::vector<Dump>& dumps) const
{
    std::ostringstream line;
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        line << text(names_[static_cast<qsizetype>(i)]) << ": " << text(dumps[i].role);
        if (!dumps[i].clients.empty()) {
            line << " of";
            for (const QString& client : dumps[i].clients)
                line << " " << text(client);
        }
        for (std::size_t thing = 0; thing < things_.size(); ++thing) {
            line << "; " << text(things_[thing].describe()) << " \""
                 << text(held(dumps[i], static_cast<int>(thing))) << "\"";
        }
        line << "\n";
    }
    return line.str();
}

// Looks only at things that were renamed. endedOn_ outlives the call, so a lone restart is held to
// the name the run settled on.
std::vector<std::string> StoppedCopiesRun::valueFaults(const Dump& dump, const std::string& where)
{
    std::vector<std::string> faults;
    for (const auto& [thing, edit] : latest_) {
        const QString got = held(dump, thing);
        const std::string what = where + " holds " + text(things_[static_cast<std::size_t>(thing)].describe()) + " \""
                                 + text(got) + "\"";
        // With R5 last and R4 in asLate, a first copy holding R4 fixes R4 in endedOn_, as emplace
        // keeps an entry already there; a next copy holding R5 is then a fault, though R5 would
        // have passed had it been seen first.
        if (edit.asLate.empty()) {
            if (got != edit.name)
                faults.push_back(what + ", not the latest \"" + text(edit.name) + "\"");
        } else if (got != edit.name && !edit.asLate.count(got)) {
            faults.push_back(what + ", none of the renames made last");
        } else if (const auto ended = endedOn_.emplace(thing, got).first; ended->second != got) {
            faults.push_back(what + ", another copy \"" + text(ended->second) + "\"");
        }
    }
    return faults;
}

std::vector<std::string> StoppedCopiesRun::settleAndCheck()
{
    // Goes through perform() so that these resumes and starts also push the settle bound on; the
    // bound is therefore read only after the loop.
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        if (stopped_[i])
            perform(StopStep{StopStep::Kind::resume, static_cast<int>(i)});
        if (!running_[i])
            perform(StopStep{StopStep::Kind::start, static_cast<int>(i)});
    }
    // Quiet for two peer-silence bounds, and past the bound of what happened
    // last: a change after that bound is one beyond it.
    const Clock::time_point settleBy = settleBy_ + machineSlack;
    // A last resume at 40 s puts settleBy_ at 58 s, settleBy at 60 s with machineSlack, and the
    // cap at 130 s.
    const SettleWatch watch({.lastEvent = lastEvent_,
                             .settleBy = settleBy,
                             .boundFrom = settleFrom_,
                             .stalls = &stalls_,
                             .watchUntil = settleBy,
                             .quiet = 8s,
                             .cap = lastEvent_ + 90s,
                             .step = 200ms},
                            [this](std::chrono::milliseconds time) { runEventsFor(time); },
                            [this] {
                                const std::vector<Dump> now = dumps();
                                return SettleWatch::Look{snapshot(now), rolesFault(now)};
                            });
    const std::vector<Dump> now = dumps();
    lastSnapshot_ = snapshot(now);
    note(watch.settledLine());
    std::vector<std::string> faults = watch.faults();
    for (std::size_t i = 0; i < now.size(); ++i) {
        const std::vector<std::string> found = valueFaults(now[i], text(names_[static_cast<qsizetype>(i)]));
        faults.insert(faults.end(), found.begin(), found.end());
    }
    return faults;
}

std::vector<std::string> StoppedCopiesRun::storeFaults()
{
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        const Copy& copy = *copies_[i];
        const auto stored = [&](const Thing& thing) {
            return thing.kind == Thing::Kind::channel ? storedChannelNames(copy, thing.number)
                                                      : storedMixerNames(copy, thing.number);
        };
        // What the copies settled on for close renames, if valueFaults() has recorded it, else the
        // latest name. at() relies on being asked only for keys of latest_.
        const auto wanted = [&](int thing) {
            const auto ended = endedOn_.find(thing);
            return ended != endedOn_.end() ? ended->second : latest_.at(thing).name;
        };
        const auto holdsAll = [&] {
            return std::all_of(latest_.begin(), latest_.end(), [&](const auto& edit) {
                // Equality with a one-name list also fails on no row and on two rows for the same
                // thing.
                return stored(things_[static_cast<std::size_t>(edit.first)]) == QStringList{wanted(edit.first)};
            });
        };
        if (waitFor(holdsAll, 30s))
            continue;
        for (const auto& [thing, edit] : latest_) {
            const QStringList names = stored(things_[static_cast<std::size_t>(thing)]);
            if (names != QStringList{wanted(thing)}) {
                faults.push_back("the store of " + text(names_[static_cast<qsizetype>(i)]) + " holds "
                                 + text(things_[static_cast<std::size_t>(thing)].describe()) + " \""
                                 + text(names.join(QStringLiteral("\", \""))) + "\", not \"" + text(wanted(thing))
                                 + "\"");
            }
        }
    }
    return faults;
}

std::vector<std::string> StoppedCopiesRun::restartedAloneFaults()
{
    std::vector<std::string> faults;
    // The copies are quit before one is started, so that no peer of the run can hand over a name
    // its own store lacks.
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        if (!copies_[i]->quit())
            faults.push_back(text(names_[static_cast<qsizetype>(i)]) + " did not quit");
    }
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        Copy& copy = *copies_[i];
        const std::string where = text(names_[static_cast<qsizetype>(i)]) + " started again alone";
        // The role is "waiting" until the copy has read its store; a dump taken earlier could lack
        // the names.
        if (!copy.startAgain() || !waitFor([&] { return copy.role() != QStringLiteral("waiting"); }, 30s)) {
            faults.push_back(where + " never read its store");
            continue;
        }
        const std::vector<std::string> found = valueFaults(copy.dump(), where);
        faults.insert(faults.end(), found.begin(), found.end());
        copy.quit();
    }
    return faults;
}

// Until settleAndCheck() has run, the part after the notes is empty.
std::string StoppedCopiesRun::report() const
{
    std::string lines;
    for (const std::string& line : notes_)
        lines += "  " + line + "\n";
    return lines + "what each copy held last:\n" + lastSnapshot_;
}

} // namespace kestrow::test
