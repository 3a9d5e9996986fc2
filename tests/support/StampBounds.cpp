#include "support/StampBounds.h"

#include <algorithm>

namespace kestrow::test {

void StampBounds::mayHaveHeard(OrderClock& clock, qint64 wall) const
{
    clock.high = std::max(clock.high, std::min(highest_, wall + furthestAhead));
}

void StampBounds::started(int copy, qint64 wall, const std::vector<qint64>& keptStamps)
{
    OrderClock& clock = clocks_[copy];
    clock.low = 0;
    if (!keptStamps.empty())
        clock.low = std::min(*std::max_element(keptStamps.begin(), keptStamps.end()), wall + furthestAhead);
    mayHaveHeard(clock, wall);
}

void StampBounds::stopped(int copy)
{
    clocks_[copy].low = 0;
}

void StampBounds::clockSetFrom(int copy, qint64 wall)
{
    mayHaveHeard(clocks_[copy], wall);
}

// The copy's clock is raised by one past the stamp the copy held of the
// thing, any edit of it it may have heard, however far ahead.
StampBounds::Range StampBounds::made(int copy, const std::string& thing, qint64 wall, const std::optional<Range>& over)
{
    OrderClock& clock = clocks_[copy];
    mayHaveHeard(clock, wall);
    Range stamp;
    stamp.low = std::max({wall, clock.low + 1, over ? over->low + 1 : wall});
    stamp.high = std::max({wall + readingSlack, clock.high + 1, highestOf_[thing] + 1});
    clock.low = stamp.low;
    clock.high = stamp.high;
    highestOf_[thing] = std::max(highestOf_[thing], stamp.high);
    highest_ = std::max(highest_, stamp.high);
    return stamp;
}

} // namespace kestrow::test
