/*
 * Compares two snapshots of the control surface's mixer and lists what differs as named changes,
 * in the order they are to be applied. The earlier model is asked to diff itself against the later
 * one: identity comes first, then the mode state, the lockouts, the master levels and the knobs.
 * Later entries rely on this order, because a level is drawn on whatever control the mode entries
 * have just put on a knob. An earlier model without a mixer counts as different throughout.
 */
#include "viewmodel/DeviceInterfaceModel.h"

#include <algorithm>
#include <initializer_list>

namespace kestrow {

namespace {

using Change = DeviceInterfaceModel::Diff::ModelChange;
using Kind = Change::Kind;

// Compares the kind alone, so preset(3) is found when asking for Kind::preset.
bool holdsAny(const std::vector<Change>& list, std::initializer_list<Kind> kinds)
{
    return std::any_of(list.begin(), list.end(), [&](const Change& change) {
        return std::find(kinds.begin(), kinds.end(), change.kind) != kinds.end();
    });
}

// Every mode and flag set in the status, then the defaults for the modes that
// are not: the surface redraws its whole mode state from these.
void appendStatus(std::vector<Change>& list, const Mixer::State& state)
{
    using P0 = Mixer::State::Page0;
    using P1 = Mixer::State::Page1;
    using P2 = Mixer::State::Page2;
    const auto add = [&list](bool set, Change change) {
        if (set)
            list.push_back(change);
    };
    add(state.page0.contains(P0::panMode), Kind::pan);
    add(state.page0.contains(P0::linkMode), Kind::link);
    add(state.page0.contains(P0::soloMode), Kind::solo);
    add(state.page0.contains(P0::intercomOutgoing), Kind::intercomOutgoing);
    add(state.page0.contains(P0::intercomIncoming), Kind::intercomIncoming);
    add(state.page1.contains(P1::auxMode), Kind::aux);
    add(state.page1.contains(P1::logoHappy), Kind::logo);
    // Presets go in ahead of dirtyPreset because applying a preset clears the dirty light: preset
    // 1 with the dirty flag gives preset(1), then dirtyPreset, and the light ends dirty.
    add(state.page1.contains(P1::preset1), Change::preset(1));
    add(state.page1.contains(P1::preset2), Change::preset(2));
    add(state.page1.contains(P1::preset3), Change::preset(3));
    add(state.page1.contains(P1::preset4), Change::preset(4));
    add(state.page2.contains(P2::intercomFunctionEnabled), Kind::intercomEnable);
    add(state.page2.contains(P2::dirtyPreset), Kind::dirtyPreset);
    add(state.page2.contains(P2::cardMixer), Kind::cardMixer);
    // Width follows pan in the list, so with both flags set the width drawing comes last and
    // stays.
    add(state.page2.contains(P2::widthMode), Kind::width);
    if (!holdsAny(list, {Kind::preset}))
        list.push_back(Kind::noPreset);
    if (!holdsAny(list, {Kind::pan, Kind::width, Kind::link, Kind::solo, Kind::signalMode}))
        list.push_back(Kind::volume);
    if (!holdsAny(list, {Kind::aux, Kind::intercomOutgoing}))
        list.push_back(Kind::masterVolume);
}

} // namespace

DeviceInterfaceModel::Diff DeviceInterfaceModel::diffed(const DeviceInterfaceModel& later) const
{
    Diff diff;
    // Removing the mixer yields an empty diff, which leaves the cells as they are.
    if (!later.mixer)
        return diff;
    const Mixer& now = *later.mixer;
    const Mixer* before = mixer ? &*mixer : nullptr;
    std::vector<Change>& list = diff.modelChange;

    if (!before || before->id != now.id)
        list.push_back(Kind::id);
    if (!before || before->name != now.name)
        list.push_back(Kind::name);
    if (!before || !(before->state == now.state))
        appendStatus(list, now.state);
    if (!before || !(before->lockout == now.lockout))
        list.push_back(Kind::lockouts);
    // Equal mixes end the diff here, as what follows compares parts of the mix.
    if (before && before->mix == now.mix)
        return diff;

    if (!before || !(before->mix.auxVolume == now.mix.auxVolume))
        list.push_back(Kind::auxLevel);
    if (!before || !(before->mix.intercomVolume == now.mix.intercomVolume))
        list.push_back(Kind::intercomLevel);
    if (!before || !(before->mix.masterVolume == now.mix.masterVolume))
        list.push_back(Kind::masterKnobLevel);
    for (std::size_t i = 0; i < now.mix.channels.size(); ++i) {
        const MixerChannel& channel = now.mix.channels[i];
        // A channel beyond the earlier mix's count has no old value and is reported as changed.
        const MixerChannel* old = before && i < before->mix.channels.size() ? &before->mix.channels[i] : nullptr;
        if (old && *old == channel)
            continue;
        list.push_back(Change::channelKnob(static_cast<int>(i)));
        // Sources compare by kind and id, so input 3 and a submix hashed 3 differ.
        if (!old ? channel.source.has_value() : old->source != channel.source)
            list.push_back(Change::source(static_cast<int>(i)));
    }
    return diff;
}

} // namespace kestrow
