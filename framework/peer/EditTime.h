#pragma once

#include <QtGlobal>

#include <chrono>
#include <compare>
#include <optional>

namespace kestrow {

// When an edit of a shared thing was made, as far as this copy can tell, and
// the one order of edits by it, the same on every copy:
// - a name the hub reports, which no user made, is older than every edit a
//   user made;
// - a user's edit made over another (its copy held that one as the latest of
//   the thing) is later than it, whatever any clock read;
// - else, of two edits of known time (made here in this run, heard from a
//   peer that says its age, kept in this boot) the one made later on this
//   copy's steady clock is the later;
// - else their stamps decide: each user's edit is stamped by its maker's
//   wall clock, raised past the stamp of the edit it was made over and no
//   other (EditOrder's order clock), and an older copy's edit by its maker's
//   wall clock; of two stamped alike (both raised past one edit stamped
//   ahead of their makers' clocks) what their makers' own clocks read.
// Every user's edit keeps its stamp, the stamp of the edit it was made over
// and, when its stamp was raised, its maker's clock, wherever it goes.
class EditTime {
public:
    using SteadyClock = std::chrono::steady_clock;

    // A user's edit that nothing here dates, stamped `stamp` by its maker,
    // whose own clock read `ownClock` when that is below the stamp.
    static EditTime unknown(qint64 stamp, std::optional<qint64> madeOver = std::nullopt,
                            std::optional<qint64> ownClock = std::nullopt);
    // A name the hub reported.
    static EditTime reported();
    // Made `age` ago when that is known (and below a week), else of unknown
    // time: a user's when its maker stamped it, else no user's.
    // `steadyNow` and `wallNow` are this copy's.
    static EditTime of(std::optional<std::chrono::milliseconds> age, std::optional<qint64> stamp,
                       std::optional<qint64> madeOver, std::optional<qint64> ownClock,
                       SteadyClock::time_point steadyNow, qint64 wallNow);

    bool isKnown() const { return steady_.has_value(); }
    // A user's edit, of any time: not a name the hub reported.
    bool isUsers() const { return stamp_.has_value(); }
    // On this copy's steady clock; only of an edit of known time.
    SteadyClock::time_point steady() const { return *steady_; }
    // Its maker's stamp; only of a user's edit.
    qint64 stamp() const { return *stamp_; }
    // The stamp of the edit it was made over, when its maker held a user's.
    std::optional<qint64> madeOver() const { return madeOver_; }
    // What its maker's own clock read, when its stamp was raised past that.
    std::optional<qint64> ownClock() const { return ownClock_; }
    // The same edit, made over one stamped `held` when its maker's clock read
    // `clock`, and stamped `stamp`, past both.
    EditTime stampedOver(qint64 stamp, std::optional<qint64> held, qint64 clock) const;

    std::weak_ordering operator<=>(const EditTime& other) const;
    bool operator==(const EditTime& other) const { return (*this <=> other) == 0; }
    // Later than `other`, by more than `margin` when the steady clocks decide:
    // only they are read with an error.
    bool isLaterThan(const EditTime& other, std::chrono::milliseconds margin) const;

    // A key that sorts edits of different things roughly by when they were
    // made, the same wherever it is read: the order above holds only between
    // edits of one thing.
    std::pair<bool, qint64> sortKey() const { return {isUsers(), stamp_.value_or(0)}; }

private:
    EditTime(std::optional<SteadyClock::time_point> steady, std::optional<qint64> stamp,
             std::optional<qint64> madeOver, std::optional<qint64> ownClock = std::nullopt);

    // Whether it was made over `other`.
    bool follows(const EditTime& other) const;

    std::optional<SteadyClock::time_point> steady_;
    std::optional<qint64> stamp_;
    std::optional<qint64> madeOver_;
    std::optional<qint64> ownClock_;
};

} // namespace kestrow
