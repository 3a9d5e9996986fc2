#include "peer/EditTime.h"

#include "peer/PeerMessages.h"

namespace kestrow {

// Every user's edit is stamped past the one it was made over, and a raised
// stamp past its maker's clock: a peer's that says otherwise made no such
// claim a copy could keep.
EditTime::EditTime(std::optional<SteadyClock::time_point> steady, std::optional<qint64> stamp,
                   std::optional<qint64> madeOver, std::optional<qint64> ownClock)
    : steady_(steady)
    , stamp_(stamp)
    , madeOver_(stamp && madeOver && *madeOver < *stamp ? madeOver : std::nullopt)
    , ownClock_(stamp && ownClock && *ownClock < *stamp ? ownClock : std::nullopt)
{
}

EditTime EditTime::unknown(qint64 stamp, std::optional<qint64> madeOver, std::optional<qint64> ownClock)
{
    return EditTime(std::nullopt, stamp, madeOver, ownClock);
}

EditTime EditTime::reported()
{
    return EditTime(std::nullopt, std::nullopt, std::nullopt);
}

EditTime EditTime::of(std::optional<std::chrono::milliseconds> age, std::optional<qint64> stamp,
                      std::optional<qint64> madeOver, std::optional<qint64> ownClock,
                      SteadyClock::time_point steadyNow, qint64 wallNow)
{
    if (age && *age < peer_messages::maximumEditAge)
        return EditTime(steadyNow - *age, stamp.value_or(wallNow - age->count()), madeOver, ownClock);
    return EditTime(std::nullopt, stamp, madeOver, ownClock);
}

EditTime EditTime::stampedOver(qint64 stamp, std::optional<qint64> held, qint64 clock) const
{
    return EditTime(steady_, stamp, held, clock);
}

// Only the edit it was made over: a stamp past another's may be a clock set
// ahead, and one made over an edit made over `other` is stamped past both.
bool EditTime::follows(const EditTime& other) const
{
    return madeOver_ && other.stamp_ && *madeOver_ == *other.stamp_;
}

std::weak_ordering EditTime::operator<=>(const EditTime& other) const
{
    if (isUsers() != other.isUsers())
        return isUsers() <=> other.isUsers();
    if (!isUsers())
        return std::weak_ordering::equivalent;
    if (follows(other))
        return std::weak_ordering::greater;
    if (other.follows(*this))
        return std::weak_ordering::less;
    if (isKnown() && other.isKnown())
        return *steady_ <=> *other.steady_;
    if (*stamp_ != *other.stamp_)
        return *stamp_ <=> *other.stamp_;
    return ownClock_.value_or(*stamp_) <=> other.ownClock_.value_or(*other.stamp_);
}

bool EditTime::isLaterThan(const EditTime& other, std::chrono::milliseconds margin) const
{
    if (isUsers() && other.isUsers() && !follows(other) && !other.follows(*this) && isKnown() && other.isKnown())
        return *steady_ > *other.steady_ + margin;
    return *this > other;
}

} // namespace kestrow
