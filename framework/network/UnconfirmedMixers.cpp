#include "network/UnconfirmedMixers.h"

#include "model/Session.h"

#include <algorithm>

namespace kestrow {

void UnconfirmedMixers::add(std::uint16_t mixerID, TimePoint when)
{
    const std::lock_guard lock(mutex_);
    held_.set(mixerID);
    firstHeard_.try_emplace(mixerID, when);
}

bool UnconfirmedMixers::remove(std::uint16_t mixerID)
{
    const std::lock_guard lock(mutex_);
    if (!held_.test(mixerID))
        return false;
    held_.reset(mixerID);
    firstHeard_.erase(mixerID);
    return true;
}

bool UnconfirmedMixers::contains(std::uint16_t mixerID) const
{
    const std::lock_guard lock(mutex_);
    return held_.test(mixerID);
}

std::size_t UnconfirmedMixers::size() const
{
    const std::lock_guard lock(mutex_);
    return firstHeard_.size();
}

std::vector<std::uint16_t> UnconfirmedMixers::expired(TimePoint now, std::chrono::milliseconds lifetime) const
{
    const std::lock_guard lock(mutex_);
    std::vector<std::uint16_t> expired;
    for (const auto& [mixerID, firstHeard] : firstHeard_) {
        if (now - firstHeard >= lifetime)
            expired.push_back(mixerID);
    }
    return expired;
}

std::size_t UnconfirmedMixers::confirmedCount(const Session& session) const
{
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(session.mixers.begin(), session.mixers.end(),
                                                  [&](const Mixer& mixer) { return !held_.test(mixer.id); }));
}

void UnconfirmedMixers::removeFrom(Session& session) const
{
    const std::lock_guard lock(mutex_);
    std::erase_if(session.mixers, [&](const Mixer& mixer) { return held_.test(mixer.id); });
}

} // namespace kestrow
