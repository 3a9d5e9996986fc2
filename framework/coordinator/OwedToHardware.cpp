#include "coordinator/OwedToHardware.h"

namespace kestrow {

void OwedToHardware::settle(Key key, Item item, bool taken)
{
    std::lock_guard guard(lock_);
    if (!taken) {
        owed_[key] |= item;
        return;
    }
    const auto found = owed_.find(key);
    if (found == owed_.end())
        return;
    found->second &= ~unsigned(item);
    if (found->second == 0)
        owed_.erase(found);
}

OwedToHardware::Kept OwedToHardware::kept(Key key) const
{
    std::lock_guard guard(lock_);
    const auto found = owed_.find(key);
    return {found == owed_.end() ? 0u : found->second};
}

void OwedToHardware::Kept::keep(const Mixer& held, Mixer& heard) const
{
    if ((items & group) != 0)
        heard.group = held.group;
    if ((items & mix) != 0) {
        heard.mix = held.mix;
    } else if ((items & sources) != 0 && heard.mix.channels.size() == held.mix.channels.size()) {
        for (std::size_t knob = 0; knob < held.mix.channels.size(); ++knob)
            heard.mix.channels[knob].source = held.mix.channels[knob].source;
    }
}

bool OwedToHardware::owesAnything(Key key) const
{
    std::lock_guard guard(lock_);
    return owed_.contains(key);
}

std::vector<std::pair<OwedToHardware::Key, unsigned>> OwedToHardware::all() const
{
    std::lock_guard guard(lock_);
    return {owed_.begin(), owed_.end()};
}

} // namespace kestrow
