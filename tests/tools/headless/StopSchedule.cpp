#include "StopSchedule.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace kestrow::test {

std::string StopStep::describe(const QStringList& copies, const QStringList& things) const
{
    static const char* const kinds[] = {"rename", "stop", "resume", "kill", "start"};
    std::ostringstream line;
    line << kinds[static_cast<int>(kind)] << " " << copies.value(copy).toStdString();
    if (kind == Kind::rename)
        line << " " << things.value(thing).toStdString() << " \"" << name.toStdString() << "\"";
    if (after.count() > 0)
        line << ", then " << after.count() << " ms";
    return line.str();
}

namespace {

using std::chrono::milliseconds;

// The schedule drawn on a timeline first, so that a copy stopped for a while
// is left alone by the steps drawn within its hold.
struct Timeline {
    struct Timed {
        milliseconds at;
        StopStep step;
    };
    std::vector<Timed> steps;
    std::vector<milliseconds> busyUntil;     // stopped, or killed and not started again, until then
    // Where each copy's own last rename has had its saves' turn: its running
    // time counts, a hold's does not.
    std::vector<milliseconds> savedBy;

    bool free(int copy, milliseconds at) const { return busyUntil[static_cast<std::size_t>(copy)] <= at; }
    void add(milliseconds at, StopStep step) { steps.push_back({at, std::move(step)}); }
};

class Drawing {
public:
    Drawing(std::uint32_t seed, int copies, int things) : random_(seed), copies_(copies), things_(things)
    {
        line_.busyUntil.assign(static_cast<std::size_t>(copies), milliseconds(0));
        line_.savedBy.assign(static_cast<std::size_t>(copies), milliseconds(0));
    }

    StopSchedule draw()
    {
        const int actions = between(8, 14);
        for (int action = 0; action < actions; ++action) {
            if (chance(2, 3)) {
                renames();
                // Often stopped just after another copy's rename: its frames still on their way.
                if (chance(1, 2)) {
                    now_ += milliseconds(between(0, 30));
                    stopOne();
                }
            } else {
                stopOne();
            }
            now_ += chance(1, 2) ? milliseconds(between(0, 500)) : milliseconds(between(500, 4000));
        }
        std::stable_sort(line_.steps.begin(), line_.steps.end(),
                         [](const Timeline::Timed& a, const Timeline::Timed& b) { return a.at < b.at; });
        StopSchedule schedule;
        for (std::size_t i = 0; i < line_.steps.size(); ++i) {
            StopStep step = line_.steps[i].step;
            if (i + 1 < line_.steps.size())
                step.after = line_.steps[i + 1].at - line_.steps[i].at;
            schedule.push_back(std::move(step));
        }
        return schedule;
    }

private:
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int in, int of) { return between(1, of) <= in; }

    std::vector<int> freeCopies() const
    {
        std::vector<int> free;
        for (int copy = 0; copy < copies_; ++copy) {
            if (line_.free(copy, now_))
                free.push_back(copy);
        }
        return free;
    }
    int pick(const std::vector<int>& among)
    {
        return among[static_cast<std::size_t>(between(0, static_cast<int>(among.size()) - 1))];
    }

    void rename(int copy, int thing)
    {
        line_.add(now_, StopStep{StopStep::Kind::rename, copy, thing, QStringLiteral("R%1").arg(++renames_)});
        line_.savedBy[static_cast<std::size_t>(copy)] = now_ + editSavedWithin;
    }

    // One copy renames a thing; one time in three another renames it too,
    // 0 to 20 ms later (either may stay) or 20 to 200 ms later.
    void renames()
    {
        std::vector<int> free = freeCopies();
        if (free.empty())
            return;
        const int first = pick(free);
        const int thing = between(0, things_ - 1);
        rename(first, thing);
        free.erase(std::find(free.begin(), free.end(), first));
        if (!free.empty() && chance(1, 3)) {
            now_ += milliseconds(chance(1, 2) ? between(0, 20) : between(21, 200));
            rename(pick(free), thing);
        }
    }

    // A copy stopped for a few ms to beyond the peer-silence bound of 4 s;
    // one that ran 3 s or more since its last rename may be killed instead of
    // going on, and started again. One copy always stays free.
    void stopOne()
    {
        const std::vector<int> free = freeCopies();
        if (free.size() < 2)
            return;
        const int copy = pick(free);
        const int band = between(0, 2);
        const milliseconds hold(band == 0 ? between(5, 500) : band == 1 ? between(500, 3500) : between(4500, 8000));
        line_.add(now_, StopStep{StopStep::Kind::stop, copy});
        const milliseconds end = now_ + hold;
        const auto index = static_cast<std::size_t>(copy);
        milliseconds& savedBy = line_.savedBy[index];
        const bool saved = savedBy <= now_;
        if (!saved)
            savedBy += hold;
        if (saved && chance(1, 4)) {
            const milliseconds restart = end + milliseconds(between(0, 2000));
            line_.add(end, StopStep{StopStep::Kind::kill, copy});
            line_.add(restart, StopStep{StopStep::Kind::start, copy});
            // Renames wait until it has read its store again.
            line_.busyUntil[index] = restart + milliseconds(1000);
        } else {
            line_.add(end, StopStep{StopStep::Kind::resume, copy});
            line_.busyUntil[index] = end;
        }
    }

    std::mt19937 random_;
    const int copies_;
    const int things_;
    Timeline line_;
    milliseconds now_{0};
    int renames_ = 0;
};

} // namespace

StopSchedule randomStopSchedule(std::uint32_t seed, int copies, int things)
{
    return Drawing(seed, copies, things).draw();
}

} // namespace kestrow::test
