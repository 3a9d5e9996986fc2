#include "support/StampBounds.h"

#include <algorithm>

namespace kestrow::test {

void StampBounds::stopped(int copy)
{
    clocks_.erase(copy);
}

// The copy may hold a later edit of the thing than the one it showed (one
// that changed nothing there), so its stamp is at most one past any of them;
// showing no user's edit of it, it holds none, and its clock stamps it.
// Its clock certainly no later than one past the edit it was made over, it is
// stamped just past that one, as is every edit made so over it.
StampBounds::Range StampBounds::made(int copy, const std::string& thing, qint64 wall, const std::optional<Range>& over)
{
    OrderClock& clock = clocks_[copy];
    clock.low = std::max(wall, clock.low + 1);
    clock.high = std::max(wall + readingSlack, clock.high + 1);
    Range stamp;
    stamp.id = ++made_;
    stamp.ownLow = clock.low;
    stamp.ownHigh = clock.high;
    stamp.low = over ? std::max(clock.low, over->low + 1) : clock.low;
    stamp.high = over ? std::max(clock.high, highestOf_[thing] + 1) : clock.high;
    if (over && clock.high <= over->low + 1)
        stamp.onePast = over->id;
    highestOf_[thing] = std::max(highestOf_[thing], stamp.high);
    return stamp;
}

// Its own clock is its stamp: no "ownClock" tells two stamped alike apart.
StampBounds::Range StampBounds::heard(const std::string& thing, qint64 low, qint64 high)
{
    Range stamp;
    stamp.id = ++made_;
    stamp.low = stamp.ownLow = low;
    stamp.high = stamp.ownHigh = high;
    highestOf_[thing] = std::max(highestOf_[thing], high);
    return stamp;
}

} // namespace kestrow::test
