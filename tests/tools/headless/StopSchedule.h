#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrow::test {

// One step of a schedule of edits and whole copies stopped as SIGSTOP stops
// them, over copies on hosts of their own.
struct StopStep {
    enum class Kind { rename, stop, resume, kill, start };
    StopStep(Kind kind, int copy, int thing = 0, QString name = {})
        : kind(kind), copy(copy), thing(thing), name(std::move(name))
    {
    }

    Kind kind;
    int copy = 0;
    int thing = 0;   // what a rename renames, an index of the run's things
    QString name;    // what it is renamed
    std::chrono::milliseconds after{0};   // the pause that follows

    std::string describe(const QStringList& copies, const QStringList& things) const;
};

using StopSchedule = std::vector<StopStep>;

// The edits a copy killed had made stay only once its saves had their turn.
inline constexpr std::chrono::milliseconds editSavedWithin{3000};

// A random schedule over `copies` copies and `things` things for `seed`:
// renames on random copies, some of one thing on two copies 0 to 200 ms
// apart; a copy stopped at a random moment, often just after another's
// rename, for a few ms to beyond the peer-silence bound, then let go on or
// killed and started again. It ends with every copy running.
StopSchedule randomStopSchedule(std::uint32_t seed, int copies, int things);

} // namespace kestrow::test
