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
    found->second &= ~unsigned(item);
    if (found->second == 0)
        owed_.erase(found);
}

bool OwedToMixers::owes(std::uint16_t mixerID, Item item) const
{
    std::lock_guard guard(lock_);
    const auto found = owed_.find(mixerID);
    return found != owed_.end() && (found->second & item) != 0;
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
