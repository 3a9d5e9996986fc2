#pragma once

#include <QtGlobal>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrow::test {

// What the simulation can tell of the stamps its copies give their users'
// edits without reading them: each copy's order clock is its wall clock,
// raised past every stamp it made, past the stamps its PeerEdits.json kept as
// it starts, and past every stamp it hears, but by those two at most a day
// past its wall clock; an edit is stamped past that clock and past the stamp
// of the edit of its thing it was made over. So a stamp lies between a lowest
// and a highest, and of two edits made apart, once no copy can tell when they
// were made, the one certainly stamped later stays.
class StampBounds {
public:
    struct Range {
        qint64 low = 0;
        qint64 high = 0;
        // Below `later` whatever the copies' stamps were.
        bool certainlyBelow(const Range& later) const { return high < later.low; }
    };

    // How far past its wall clock a stamp heard or kept raises an order clock.
    static constexpr qint64 furthestAhead = 24 * 3'600'000;
    // What a copy's clock may move between this reading it and the copy's own,
    // its edit queued behind other work on a busy machine.
    static constexpr qint64 readingSlack = 30'000;

    // A copy starts, its wall clock reading `wall`, its PeerEdits.json keeping `keptStamps`.
    void started(int copy, qint64 wall, const std::vector<qint64>& keptStamps);
    // A copy stops: its order clock goes with it.
    void stopped(int copy);
    // Its user is about to set its wall clock, which reads `wall` until then:
    // what it heard so far raised its clock that far.
    void clockSetFrom(int copy, qint64 wall);
    // A user's edit of `thing` on `copy`, its wall clock reading `wall`, made
    // over the edit stamped within `over` when its copy showed one.
    Range made(int copy, const std::string& thing, qint64 wall, const std::optional<Range>& over);

private:
    struct OrderClock {
        qint64 low = 0;    // made or kept in this run
        qint64 high = 0;   // heard, made or kept in any run
    };
    void mayHaveHeard(OrderClock& clock, qint64 wall) const;

    std::map<int, OrderClock> clocks_;
    // The highest stamp any edit may carry, of each thing and of all.
    std::map<std::string, qint64> highestOf_;
    qint64 highest_ = 0;
};

} // namespace kestrow::test
