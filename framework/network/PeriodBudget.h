#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace kestrow {

// At most `limit` uses per `period`; a period starts at the first use after
// the one before has passed. Not thread-safe: its owner guards it.
class PeriodBudget {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    PeriodBudget(std::size_t limit, std::chrono::milliseconds period) : limit_(limit), period_(period) {}

    // Whether a use at `now` fits.
    bool hasRoom(TimePoint now) const { return (startedPeriod(now) ? 0 : used_) < limit_; }
    // Takes a use at `now`, leaving `kept` of the period's for other uses;
    // false, taking nothing, when there are no more.
    bool take(TimePoint now, std::size_t kept = 0)
    {
        if (startedPeriod(now)) {
            periodStart_ = now;
            used_ = 0;
        }
        if (used_ + kept >= limit_)
            return false;
        ++used_;
        return true;
    }

private:
    bool startedPeriod(TimePoint now) const { return !periodStart_ || now - *periodStart_ >= period_; }

    const std::size_t limit_;
    const std::chrono::milliseconds period_;
    std::optional<TimePoint> periodStart_;
    std::size_t used_ = 0;
};

} // namespace kestrow
