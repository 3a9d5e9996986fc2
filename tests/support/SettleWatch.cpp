/*
 * Lets the copies run in steps and looks at them after each, until they have been still long
 * enough or the cap is reached, then words the outcome. The constructor does all the watching; the
 * other methods only compute from what it leaves behind. They still read `bounds.stalls` through
 * its pointer, so that object must outlive this one.
 */
#include "support/SettleWatch.h"

namespace kestrow::test {

namespace {

std::string msBetween(SettleWatch::Clock::time_point from, SettleWatch::Clock::time_point to)
{
    // The cast cuts off fractions: 1.9 ms reads "1 ms".
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count()) + " ms";
}

} // namespace

SettleWatch::SettleWatch(const Bounds& bounds, const std::function<void(std::chrono::milliseconds)>& runEventsFor,
                         const std::function<Look()>& look)
    : bounds_(bounds), lastRoleChange_(bounds.lastEvent)
{
    Look seen = look();
    roles_ = seen.roles;
    Clock::time_point lastChange = Clock::now();
    // Both the minimum watch and the quiet time must be over, unless the cap comes first. With
    // watchUntil at 10 s, quiet 3 s and the last change seen at 9 s, the loop runs until 12 s.
    while ((Clock::now() < bounds_.watchUntil || Clock::now() - lastChange < bounds_.quiet) && Clock::now() < bounds_.cap) {
        runEventsFor(bounds_.step);
        Look now = look();
        // Any visible change restarts the quiet time, but only a change of roles moves the moment
        // that is held against the bound.
        if (now.shown != seen.shown || now.roles != seen.roles)
            lastChange = Clock::now();
        if (now.roles != roles_)
            lastRoleChange_ = Clock::now();
        roles_ = now.roles;
        seen = std::move(now);
    }
    capped_ = Clock::now() >= bounds_.cap;
}

// What the machine took of the time the bound gives, up to the last change of roles.
std::chrono::milliseconds SettleWatch::held() const
{
    return bounds_.stalls->between(bounds_.boundFrom, lastRoleChange_);
}

std::chrono::milliseconds SettleWatch::lengthening() const
{
    return bounds_.stalls->lengthening(bounds_.boundFrom, bounds_.settleBy, lastRoleChange_);
}

std::string SettleWatch::heldLine() const
{
    return "the machine held this process " + std::to_string(held().count())
        + " ms between the event the bound stems from and the last change of roles, which lengthens the bound ("
        + msBetween(bounds_.boundFrom, bounds_.settleBy) + " from that event, at most doubled) by "
        + std::to_string(lengthening().count()) + " ms";
}

std::string SettleWatch::settledLine() const
{
    return "settled: " + roles_.value_or("one server") + ", roles last changed "
        + msBetween(bounds_.lastEvent, lastRoleChange_) + " after the last event, its bound "
        + msBetween(bounds_.lastEvent, bounds_.settleBy) + " after it; " + heldLine();
}

std::vector<std::string> SettleWatch::faults(const std::string& late) const
{
    std::vector<std::string> found;
    if (capped_)
        found.push_back("never quiet within " + msBetween(bounds_.lastEvent, bounds_.cap) + " of the last event");
    if (roles_)
        found.push_back("with everything quiet: " + *roles_);
    else if (lastRoleChange_ > bounds_.settleBy + lengthening())
        found.push_back("one server only " + msBetween(bounds_.lastEvent, lastRoleChange_)
                        + " after the last event, beyond its bound " + msBetween(bounds_.lastEvent, bounds_.settleBy)
                        + " after it; " + heldLine() + late);
    return found;
}

} // namespace kestrow::test
