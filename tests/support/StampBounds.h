#pragma once

#include <QtGlobal>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kestrow::test {

// What the simulation can tell of the stamps its copies give their users'
// edits without reading them: each copy's order clock is its wall clock,
// never reading twice alike in a run, and raised by nothing it hears or
// keeps; an edit is stamped by that clock, or past the stamp of the edit of
// its thing it was made over when that is ahead. So a stamp lies between a
// lowest and a highest, and of two edits made apart, once no copy can tell
// when they were made, the one certainly stamped later stays; of two stamped
// one past the same edit, the one whose maker's clock certainly read later.
class StampBounds {
public:
    struct Range {
        qint64 low = 0;
        qint64 high = 0;
        // What its maker's order clock read.
        qint64 ownLow = 0;
        qint64 ownHigh = 0;
        // Stamped exactly one past this edit, as its maker's clock read no
        // more than that.
        std::optional<std::uint64_t> onePast;
        std::uint64_t id = 0;
        // Below `later` whatever the copies' stamps were.
        bool certainlyBelow(const Range& later) const
        {
            return high < later.low || (onePast && onePast == later.onePast && ownHigh < later.ownLow);
        }
    };

    // What a copy's clock may move between this reading it and the copy's own,
    // its edit queued behind other work on a busy machine.
    static constexpr qint64 readingSlack = 30'000;

    // A copy stops: its order clock goes with it.
    void stopped(int copy);
    // A user's edit of `thing` on `copy`, its wall clock reading `wall`, made
    // over the edit stamped within `over` when its copy showed one.
    Range made(int copy, const std::string& thing, qint64 wall, const std::optional<Range>& over);
    // A peer's edit of `thing`, made over no edit and stamped within `low`
    // and `high` (a forged stamp as it is, or the clock of the copy that
    // takes it where it takes the stamp as none). Raises no copy's clock.
    Range heard(const std::string& thing, qint64 low, qint64 high);

private:
    struct OrderClock {
        qint64 low = 0;
        qint64 high = 0;
    };

    std::map<int, OrderClock> clocks_;
    // The highest stamp any edit of each thing may carry.
    std::map<std::string, qint64> highestOf_;
    std::uint64_t made_ = 0;
};

} // namespace kestrow::test
