#pragma once

#include <QtGlobal>

#include <chrono>
#include <compare>
#include <optional>

namespace kestrow {

// When an edit of a shared thing was made, as far as this copy can tell, and
// the one order of edits by it, the same on every copy:
// - an edit of known time (made here in this run, heard from a peer that says
//   its age, kept in this boot) is dated on this copy's steady clock, and of
//   two the later is the later;
// - an edit of unknown time (kept across a restart of its computer, a week
//   old or more, sent by a copy that could not date it) is older than every
//   edit of known time; of two, the one its maker's clock dated later is the
//   later, and they are alike when it dated them alike;
// - a name the hub reports, which no clock dated, is older than every edit a
//   user made.
// Every user's edit keeps the time its maker's clock gave it, wall-clock ms
// since the epoch as its user set it, wherever it goes, for when its time is
// no longer known.
class EditTime {
public:
    using SteadyClock = std::chrono::steady_clock;

    // Made at `at` on this copy's steady clock, dated `wallClock` by its maker's.
    static EditTime known(SteadyClock::time_point at, qint64 wallClock);
    // A user's edit that nothing here dates, dated `wallClock` by its maker's clock.
    static EditTime unknown(qint64 wallClock);
    // A name the hub reported.
    static EditTime reported();
    // Made `age` ago when that is known (and below a week), else of unknown
    // time: a user's when its maker's clock dated it, else no user's.
    // `steadyNow` and `wallNow` are this copy's.
    static EditTime of(std::optional<std::chrono::milliseconds> age, std::optional<qint64> madeAt,
                       SteadyClock::time_point steadyNow, qint64 wallNow);

    bool isKnown() const { return steady_.has_value(); }
    // A user's edit, of any time: not a name the hub reported.
    bool isUsers() const { return wallClock_.has_value(); }
    // On this copy's steady clock; only of an edit of known time.
    SteadyClock::time_point steady() const { return *steady_; }
    // Its maker's clock; only of a user's edit.
    qint64 wallClock() const { return *wallClock_; }

    std::weak_ordering operator<=>(const EditTime& other) const;
    bool operator==(const EditTime& other) const { return (*this <=> other) == 0; }
    // Later than `other`, by more than `margin` when both times are known:
    // only steady clocks are read with an error.
    bool isLaterThan(const EditTime& other, std::chrono::milliseconds margin) const;

private:
    EditTime(std::optional<SteadyClock::time_point> steady, std::optional<qint64> wallClock)
        : steady_(steady), wallClock_(wallClock)
    {
    }

    std::optional<SteadyClock::time_point> steady_;
    std::optional<qint64> wallClock_;
};

} // namespace kestrow
