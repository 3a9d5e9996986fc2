/*
 * Holds one bit mask of unpaid items per mixer id, guarded by a single lock. An id stays in the
 * map only while its mask is nonzero, so owesAnything can test presence alone. kept copies the
 * mask out, so keep runs without the lock.
 */
#include "coordinator/OwedToMixers.h"

namespace kestrow {

void OwedToMixers::settle(std::uint16_t mixerID, Item item, bool taken)
{
    std::lock_guard guard(lock_);
    if (!taken) {
        owed_[mixerID] |= item;
        return;
    }
    const auto found = owed_.find(mixerID);
    if (found == owed_.end())
        return;
    // Paying name (1) on a mask of 5 leaves 4, and the entry stays.
    found->second &= ~unsigned(item);
    if (found->second == 0)
        owed_.erase(found);
}

OwedToMixers::Kept OwedToMixers::kept(std::uint16_t mixerID) const
{
    std::lock_guard guard(lock_);
    const auto found = owed_.find(mixerID);
    return {found == owed_.end() ? 0u : found->second};
}

void OwedToMixers::Kept::keep(const Mixer& held, Mixer& heard) const
{
    if ((items & group) != 0)
        heard.group = held.group;
    if ((items & mix) != 0) {
        // Sources are matched by knob position, so differing channel counts leave the heard ones.
        heard.mix = held.mix;
    } else if ((items & sources) != 0 && heard.mix.channels.size() == held.mix.channels.size()) {
        for (std::size_t knob = 0; knob < held.mix.channels.size(); ++knob)
            heard.mix.channels[knob].source = held.mix.channels[knob].source;
    }
}

bool OwedToMixers::owesAnything(std::uint16_t mixerID) const
{
    std::lock_guard guard(lock_);
    return owed_.contains(mixerID);
}

std::vector<std::pair<std::uint16_t, unsigned>> OwedToMixers::all() const
{
    std::lock_guard guard(lock_);
    return {owed_.begin(), owed_.end()};
}

} // namespace kestrow
