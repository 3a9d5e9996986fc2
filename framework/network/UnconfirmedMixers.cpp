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

std::vector<std::uint16_t> UnconfirmedMixers::takeExpired(TimePoint now, std::chrono::milliseconds lifetime)
{
    const std::lock_guard lock(mutex_);
    std::vector<std::uint16_t> expired;
    for (auto entry = firstHeard_.begin(); entry != firstHeard_.end();) {
        if (now - entry->second < lifetime) {
            ++entry;
            continue;
        }
        expired.push_back(entry->first);
        held_.reset(entry->first);
        entry = firstHeard_.erase(entry);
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
