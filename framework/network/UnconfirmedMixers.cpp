#include "network/UnconfirmedMixers.h"

#include <algorithm>

namespace kestrow {

UnconfirmedMixers::UnconfirmedMixers(std::size_t capacity, std::chrono::milliseconds repeatWindow)
    : capacity_(capacity), repeatWindow_(repeatWindow)
{
}

bool UnconfirmedMixers::heardRecently(std::uint16_t mixerID, TimePoint when)
{
    std::unique_ptr<HeardBlock>& block = lastHeard_[mixerID >> 8];
    if (!block)
        block = std::make_unique<HeardBlock>();
    TimePoint& last = (*block)[mixerID & 0xFF];
    const bool recently = everHeard_.test(mixerID) && when - last <= repeatWindow_;
    everHeard_.set(mixerID);
    last = when;
    return recently;
}

namespace {

UnconfirmedMixers::Levels levelsOf(std::span<const std::uint8_t> datagram)
{
    UnconfirmedMixers::Levels levels;
    levels.length = std::min(datagram.size(), levels.bytes.size());
    std::copy_n(datagram.begin(), levels.length, levels.bytes.begin());
    return levels;
}

} // namespace

bool UnconfirmedMixers::hear(std::uint16_t mixerID, std::span<const std::uint8_t> datagram, TimePoint when)
{
    const std::lock_guard lock(mutex_);
    const bool again = heardRecently(mixerID, when);
    if (const auto known = held_.find(mixerID); known != held_.end()) {
        Held& held = known->second;
        held.levels = levelsOf(datagram);
        moveToBack(held, again);
        return true;
    }
    hold(mixerID, levelsOf(datagram), when, again);
    return false;
}

void UnconfirmedMixers::moveToBack(Held& held, bool again)
{
    std::list<std::uint16_t>& from = orderOf(held);
    held.heardAgain = held.heardAgain || again;
    orderOf(held).splice(orderOf(held).end(), from, held.inOrder);
}

void UnconfirmedMixers::hold(std::uint16_t mixerID, const Levels& levels, TimePoint when, bool again)
{
    if (capacity_ == 0)
        return;
    makeRoom();
    std::list<std::uint16_t>& order = again ? heardAgain_ : heardOnce_;
    order.push_back(mixerID);
    held_.emplace(mixerID, Held{levels, when, std::nullopt, false, again, std::prev(order.end())});
}

void UnconfirmedMixers::makeRoom()
{
    if (held_.size() < capacity_)
        return;
    const std::list<std::uint16_t>& givesWay = heardOnce_.empty() ? heardAgain_ : heardOnce_;
    erase(held_.find(givesWay.front()));
}

void UnconfirmedMixers::answeredAll(std::uint16_t mixerID, TimePoint when)
{
    const std::lock_guard lock(mutex_);
    heardRecently(mixerID, when);
    if (const auto known = held_.find(mixerID); known != held_.end()) {
        moveToBack(known->second, true);
        return;
    }
    hold(mixerID, Levels(), when, true);
}

void UnconfirmedMixers::erase(std::unordered_map<std::uint16_t, Held>::iterator entry)
{
    orderOf(entry->second).erase(entry->second.inOrder);
    held_.erase(entry);
}

std::optional<UnconfirmedMixers::Levels> UnconfirmedMixers::takeAnswered(std::uint16_t mixerID)
{
    const std::lock_guard lock(mutex_);
    const auto known = held_.find(mixerID);
    if (known == held_.end() || !known->second.requestLeft)
        return std::nullopt;
    const Levels levels = known->second.levels;
    erase(known);
    return levels;
}

bool UnconfirmedMixers::remove(std::uint16_t mixerID)
{
    const std::lock_guard lock(mutex_);
    const auto known = held_.find(mixerID);
    if (known == held_.end())
        return false;
    erase(known);
    return true;
}

bool UnconfirmedMixers::contains(std::uint16_t mixerID) const
{
    const std::lock_guard lock(mutex_);
    return held_.contains(mixerID);
}

std::size_t UnconfirmedMixers::size() const
{
    const std::lock_guard lock(mutex_);
    return held_.size();
}

void UnconfirmedMixers::asked(std::uint16_t mixerID, TimePoint when)
{
    const std::lock_guard lock(mutex_);
    if (const auto known = held_.find(mixerID); known != held_.end())
        known->second.askedAt = when;
}

void UnconfirmedMixers::requestLeft(std::uint16_t mixerID)
{
    const std::lock_guard lock(mutex_);
    if (const auto known = held_.find(mixerID); known != held_.end() && known->second.askedAt)
        known->second.requestLeft = true;
}

std::vector<std::uint16_t> UnconfirmedMixers::toAsk(TimePoint askedBefore, std::size_t count) const
{
    const std::lock_guard lock(mutex_);
    std::vector<std::uint16_t> ids;
    // Heard most recently first: those are the ones still talking.
    for (auto id = heardAgain_.rbegin(); id != heardAgain_.rend() && ids.size() < count; ++id) {
        const std::optional<TimePoint>& askedAt = held_.at(*id).askedAt;
        if (!askedAt || *askedAt < askedBefore)
            ids.push_back(*id);
    }
    return ids;
}

std::size_t UnconfirmedMixers::dropExpired(TimePoint now, std::chrono::milliseconds lifetime)
{
    const std::lock_guard lock(mutex_);
    std::size_t dropped = 0;
    for (auto entry = held_.begin(); entry != held_.end();) {
        const auto next = std::next(entry);
        if (now - entry->second.firstHeard >= lifetime) {
            erase(entry);
            ++dropped;
        }
        entry = next;
    }
    return dropped;
}

} // namespace kestrow
