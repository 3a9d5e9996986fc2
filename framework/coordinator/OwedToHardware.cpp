/*
 * Keeps, per key, a bit mask of the items the network has not taken and, for surface controls,
 * each slot's latest setting. settle() and settleControl() add or clear debts under one lock, and
 * readers get copies. A key stays in the mask map only while one of its bits is set;
 * settleControl() clears the controls bit when no slot is left owing. Kept applies a mask read
 * earlier to a mixer's report, without the lock.
 */
#include "coordinator/OwedToHardware.h"

#include <algorithm>

namespace kestrow {

void OwedToHardware::settle(Key key, Item item, bool taken)
{
    std::lock_guard guard(lock_);
    if (!taken) {
        owed_[key] |= item;
        return;
    }
    pay(key, item);
}

void OwedToHardware::settleControl(Key key, unsigned slot, const Setting& setting, bool taken)
{
    std::lock_guard guard(lock_);
    // Creates an empty list for a new key even when the setting was taken; pay() below erases it
    // again.
    std::vector<std::pair<unsigned, Setting>>& owing = controls_[key];
    const auto found =
        std::find_if(owing.begin(), owing.end(), [slot](const auto& held) { return held.first == slot; });
    if (!taken) {
        if (found == owing.end())
            owing.emplace_back(slot, setting);
        else
            found->second = setting;
        owed_[key] |= controls;
        return;
    }
    if (found != owing.end())
        owing.erase(found);
    // pay() destroys the list that `owing` refers to, so nothing may use it afterwards.
    if (owing.empty())
        pay(key, controls);
}

void OwedToHardware::pay(Key key, Item item)
{
    if (item == controls)
        controls_.erase(key);
    const auto found = owed_.find(key);
    if (found == owed_.end())
        return;
    // Group and mix owed make 10; paying group leaves 8, and paying mix then leaves 0 and drops
    // the key.
    found->second &= ~unsigned(item);
    if (found->second == 0)
        owed_.erase(found);
}

std::vector<OwedToHardware::Setting> OwedToHardware::controlsOwed(Key key) const
{
    std::lock_guard guard(lock_);
    std::vector<Setting> owing;
    if (const auto found = controls_.find(key); found != controls_.end()) {
        for (const auto& [slot, setting] : found->second)
            owing.push_back(setting);
    }
    return owing;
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
    if ((items & controls) != 0) {
        // The session holds the levels and modes the user set last.
        heard.state = held.state;
        heard.brightnessLevel = held.brightnessLevel;
        heard.channelKnobs = held.channelKnobs;
        heard.masterKnob = held.masterKnob;
        heard.panButton = held.panButton;
        heard.auxButton = held.auxButton;
        heard.intercomButton = held.intercomButton;
    }
    // Owed controls restore the whole mix too. With sources but neither of these, only each knob's
    // source is restored, and a differing channel count leaves the reported mix as it is.
    if ((items & (mix | controls)) != 0) {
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
