#include "peer/EditTime.h"

#include "peer/PeerMessages.h"

namespace kestrow {

// Every user's edit is stamped past the one it was made over: a peer's that
// says otherwise made no such claim a copy could keep.
EditTime::EditTime(std::optional<SteadyClock::time_point> steady, std::optional<qint64> stamp,
                   std::optional<qint64> madeOver)
    : steady_(steady), stamp_(stamp), madeOver_(stamp && madeOver && *madeOver < *stamp ? madeOver : std::nullopt)
{
}

EditTime EditTime::known(SteadyClock::time_point at, qint64 stamp, std::optional<qint64> madeOver)
{
    return EditTime(at, stamp, madeOver);
}

EditTime EditTime::unknown(qint64 stamp, std::optional<qint64> madeOver)
{
    return EditTime(std::nullopt, stamp, madeOver);
}

EditTime EditTime::reported()
{
    return EditTime(std::nullopt, std::nullopt, std::nullopt);
}

EditTime EditTime::of(std::optional<std::chrono::milliseconds> age, std::optional<qint64> stamp,
                      std::optional<qint64> madeOver, SteadyClock::time_point steadyNow, qint64 wallNow)
{
    if (age && *age < peer_messages::maximumEditAge)
        return known(steadyNow - *age, stamp.value_or(wallNow - age->count()), madeOver);
    return EditTime(std::nullopt, stamp, madeOver);
}

EditTime EditTime::stampedOver(qint64 stamp, std::optional<qint64> held) const
{
    return EditTime(steady_, stamp, held);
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
    return *stamp_ <=> *other.stamp_;
}

bool EditTime::isLaterThan(const EditTime& other, std::chrono::milliseconds margin) const
{
    if (isUsers() && other.isUsers() && !follows(other) && !other.follows(*this) && isKnown() && other.isKnown())
        return *steady_ > *other.steady_ + margin;
    return *this > other;
}

} // namespace kestrow
