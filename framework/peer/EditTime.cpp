#include "peer/EditTime.h"

#include "peer/PeerMessages.h"

namespace kestrow {

EditTime EditTime::known(SteadyClock::time_point at, qint64 wallClock)
{
    return EditTime(at, wallClock);
}

EditTime EditTime::unknown(qint64 wallClock)
{
    return EditTime(std::nullopt, wallClock);
}

EditTime EditTime::reported()
{
    return EditTime(std::nullopt, std::nullopt);
}

EditTime EditTime::of(std::optional<std::chrono::milliseconds> age, std::optional<qint64> madeAt,
                      SteadyClock::time_point steadyNow, qint64 wallNow)
{
    if (age && *age < peer_messages::maximumEditAge)
        return known(steadyNow - *age, madeAt.value_or(wallNow - age->count()));
    return EditTime(std::nullopt, madeAt);
}

std::weak_ordering EditTime::operator<=>(const EditTime& other) const
{
    if (isKnown() != other.isKnown())
        return isKnown() <=> other.isKnown();
    if (isKnown())
        return *steady_ <=> *other.steady_;
    if (isUsers() != other.isUsers())
        return isUsers() <=> other.isUsers();
    return wallClock_.value_or(0) <=> other.wallClock_.value_or(0);
}

bool EditTime::isLaterThan(const EditTime& other, std::chrono::milliseconds margin) const
{
    if (isKnown() && other.isKnown())
        return *steady_ > *other.steady_ + margin;
    return *this > other;
}

} // namespace kestrow
