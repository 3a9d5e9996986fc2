/*
 * Keeps the mixers in one flat vector in order of first insertion, with a map from id to index
 * beside it, and works out groups and sections from that vector on request. Vector and map have to
 * change together: insertion extends both, and removal rebuilds the map. A Diff comes about in two
 * ways. diffed() compares two whole models and, when the section layout differs, reports that
 * alone; replaceInPlace() and insertHubs() compare just the items they are given, which works
 * because they leave the layout as it is.
 */
#include "viewmodel/DeviceListModel.h"

#include <QtGlobal>

#include <algorithm>

namespace kestrow {

namespace {

bool connected(const Mixer& mixer)
{
    return mixer.connection() == HardwareConnection::connected;
}

} // namespace

// diffed() and replaceInPlace() both decide by this test, so a Mixer field left out here can
// change without an updated entry.
bool DeviceListModel::rowChanged(const Mixer& a, const Mixer& b)
{
    return a.connection() != b.connection() || !(a.mix == b.mix) || a.name != b.name
        || a.brightnessLevel != b.brightnessLevel || a.firmware != b.firmware
        || a.bootloaderFirmware != b.bootloaderFirmware || !(a.state == b.state)
        || !(a.lockout == b.lockout);
}

namespace {

// Goes by channel count and does not look at a hub's connection.
int hubsWithChannels(const std::array<Hub, DeviceListModel::hubSlotCount>& hubs)
{
    return static_cast<int>(std::count_if(hubs.begin(), hubs.end(),
                                          [](const Hub& hub) { return hub.channelCount != Hub::ChannelCount::_0; }));
}

bool sameIds(const std::vector<Mixer>& a, const std::vector<Mixer>& b)
{
    // With both end iterators given, std::equal also compares lengths, so a list that merely
    // begins like the other is not equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Mixer& x, const Mixer& y) { return x.id == y.id; });
}

} // namespace

DeviceListModel::DeviceListModel(const std::vector<Mixer>& mixers)
{
    for (int slot = 0; slot < hubSlotCount; ++slot) {
        Hub& hub = hubs_[std::size_t(slot)];
        hub.setConnection(HardwareConnection::disconnected);
        // remove(const Hub&) and insertHubs() find the slot through this field, so a default hub
        // has to carry the index it sits at.
        hub.positionInHubChain = static_cast<std::uint8_t>(slot);
    }
    // insert() fills the id map as well and folds repeats: ids 7, 9, 7 give two mixers, 7 first,
    // with the values of the third entry.
    for (const Mixer& mixer : mixers)
        insert(mixer);
}

std::vector<Mixer> DeviceListModel::connectedMixers() const
{
    std::vector<Mixer> result;
    std::copy_if(mixers_.begin(), mixers_.end(), std::back_inserter(result), connected);
    return result;
}

std::vector<Mixer> DeviceListModel::disconnectedMixers() const
{
    std::vector<Mixer> result;
    std::copy_if(mixers_.begin(), mixers_.end(), std::back_inserter(result),
                 [](const Mixer& mixer) { return !connected(mixer); });
    return result;
}

std::vector<std::int64_t> DeviceListModel::groups() const
{
    std::vector<std::int64_t> result;
    for (const Mixer& mixer : mixers_) {
        if (connected(mixer))
            result.push_back(mixer.group);
    }
    // std::unique drops equal neighbours only, hence the sort before it: groups 3, 1, 3 become 1,
    // 3, 3 and then 1, 3.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

int DeviceListModel::totalNumOfInputChannels() const
{
    int total = 0;
    for (const Hub& hub : hubs_)
        total += rawValue(hub.channelCount);
    return total;
}

const Mixer* DeviceListModel::operator[](const Mixer& mixer) const
{
    // The id alone decides; the other fields of the argument are ignored. The pointer leads into
    // mixers_, so do not keep it across an insert() or remove().
    const auto found = placeOf_.find(mixer.id);
    return found == placeOf_.end() ? nullptr : &mixers_[found->second];
}

std::optional<Hub> DeviceListModel::hub(std::int64_t containingChannelNumber) const
{
    // channelRange() takes the chain as a vector, so the copy is made once, ahead of the loop.
    const std::vector<Hub> chain(hubs_.begin(), hubs_.end());
    for (const Hub& hub : hubs_) {
        if (hub.channelCount != Hub::ChannelCount::_0 && hub.channelRange(chain).contains(containingChannelNumber))
            return hub;
    }
    return std::nullopt;
}

void DeviceListModel::insert(const Mixer& mixer)
{
    const auto found = placeOf_.find(mixer.id);
    if (found != placeOf_.end()) {
        // Overwriting at the known index keeps the list's order and leaves the map valid.
        mixers_[found->second] = mixer;
        return;
    }
    // The size before push_back() is the index the new mixer is about to get, so this line has to
    // come first.
    placeOf_.emplace(mixer.id, mixers_.size());
    mixers_.push_back(mixer);
}

void DeviceListModel::insert(const Hub& hub, int at)
{
    // Has to precede the range check, which would otherwise treat 255 as fatal, as it does 4 or
    // -1.
    if (at == noChainPosition)
        return;
    if (at < 0 || at >= hubSlotCount)
        qFatal("Hub slot %d is outside the chain", at);
    hubs_[std::size_t(at)] = hub;
}

void DeviceListModel::remove(const Mixer& mixer)
{
    // The argument's connection picks the branch, not that of the mixer held. To drop a row
    // altogether, pass a mixer marked disconnected.
    if (connected(mixer)) {
        Mixer gone = mixer;
        gone.setConnection(HardwareConnection::disconnected);
        insert(gone);
        return;
    }
    const auto found = placeOf_.find(mixer.id);
    if (found == placeOf_.end())
        return;
    mixers_.erase(mixers_.begin() + std::ptrdiff_t(found->second));
    // Places behind the erased one move down by one, so the old indices no longer hold: erasing
    // place 1 of three turns place 2 into 1.
    placeOf_.clear();
    for (std::size_t i = 0; i < mixers_.size(); ++i)
        placeOf_.emplace(mixers_[i].id, i);
}

void DeviceListModel::remove(const Hub& hub)
{
    // Position 255 fails this test and so does not index the array.
    if (hub.positionInHubChain < hubSlotCount)
        hubs_[hub.positionInHubChain].setConnection(HardwareConnection::disconnected);
}

// Connected A in group 2, connected B in group 1 and disconnected C give the sections 1: B, 2: A,
// and last C. Rows keep the order of mixers_, and groups() names just groups with a connected
// mixer, so no group section is empty. The list is walked once per group.
template <typename Row, typename MakeRow>
SectionedValues<DeviceListModel::SectionKey, Row> DeviceListModel::arrange(MakeRow makeRow) const
{
    SectionedValues<SectionKey, Row> layout;
    for (const std::int64_t group : groups()) {
        std::vector<Row> rows;
        for (const Mixer& mixer : mixers_) {
            if (connected(mixer) && mixer.group == group)
                rows.push_back(makeRow(mixer));
        }
        layout.sections.push_back({group, std::move(rows)});
    }
    std::vector<Row> gone;
    for (const Mixer& mixer : mixers_) {
        if (!connected(mixer))
            gone.push_back(makeRow(mixer));
    }
    // Without disconnected mixers the section is absent, so the first one to disconnect adds a
    // section.
    if (!gone.empty())
        layout.sections.push_back({disconnectedSectionKey, std::move(gone)});
    return layout;
}

DeviceListModel::Sections DeviceListModel::tableLayout() const
{
    return arrange<Mixer>([](const Mixer& mixer) { return mixer; });
}

DeviceListModel::Diff DeviceListModel::diffed(const DeviceListModel& later) const
{
    Diff diff;
    // Ids stand for the rows: a burst of level reports must not copy every mixer twice.
    const auto ids = [](const Mixer& mixer) { return mixer.id; };
    if (arrange<std::uint16_t>(ids).sections != later.arrange<std::uint16_t>(ids).sections) {
        // Disconnected rows do not count: a list showing nothing but those still passes for empty
        // here.
        const bool wasEmpty = std::none_of(mixers_.begin(), mixers_.end(), connected);
        const bool isFilled = std::any_of(later.mixers_.begin(), later.mixers_.end(), connected);
        diff.modelChange.push_back(Diff::ModelChange::listChange(wasEmpty && isFilled));
        // Leaving here means a listChange says nothing of rows or hubs that changed in the same
        // step.
        return diff;
    }
    // The layouts match, so both lists hold the same mixers in the same order.
    Diff::ModelChange updated{Diff::ModelChange::Kind::updated, false, {}, false};
    for (std::size_t i = 0; i < mixers_.size() && i < later.mixers_.size(); ++i) {
        const Mixer& before = mixers_[i];
        const Mixer& after = later.mixers_[i];
        // The flag separates a new mixer state from other row changes: a new name alone gives
        // false.
        if (rowChanged(before, after))
            updated.updated.emplace_back(after, !(before.state == after.state));
    }
    if (!updated.updated.empty())
        diff.modelChange.push_back(std::move(updated));
    const int hubsBefore = hubsWithChannels(hubs_);
    const int hubsAfter = hubsWithChannels(later.hubs_);
    // Going from one hub with channels to two gives an entry with true, from one to none an entry
    // with false. Equal counts give no entry, even if different slots are filled.
    if (hubsBefore != hubsAfter)
        diff.modelChange.push_back(Diff::ModelChange::hubCommunicationChange(hubsAfter > 0));
    return diff;
}

std::optional<DeviceListModel::Diff> DeviceListModel::replaceInPlace(const std::vector<Mixer>& mixers)
{
    // This first pass only checks and collects, so a refusal halfway leaves the model untouched.
    // The pointers lead into the caller's vector and are used within this call only.
    std::vector<std::pair<std::size_t, const Mixer*>> places;
    places.reserve(mixers.size());
    for (const Mixer& mixer : mixers) {
        const auto found = placeOf_.find(mixer.id);
        if (found == placeOf_.end())
            return std::nullopt;
        const Mixer& held = mixers_[found->second];
        // The group matters for connected mixers alone, since disconnected ones share one section
        // whatever their group.
        if (held.connection() != mixer.connection() || (connected(mixer) && held.group != mixer.group))
            return std::nullopt;
        places.emplace_back(found->second, &mixer);
    }
    // diffed() names the changed mixers in the list's order.
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Diff::ModelChange updated{Diff::ModelChange::Kind::updated, false, {}, false};
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto& [place, mixer] = places[i];
        if (i + 1 < places.size() && places[i + 1].first == place)
            continue;   // the mixer given last for a place is the one kept
        Mixer& held = mixers_[place];
        // Compared before the assignment below, while held still has the old values.
        if (rowChanged(held, *mixer))
            updated.updated.emplace_back(*mixer, !(held.state == mixer->state));
        held = *mixer;
    }
    Diff diff;
    if (!updated.updated.empty())
        diff.modelChange.push_back(std::move(updated));
    return diff;
}

DeviceListModel::Diff DeviceListModel::insertHubs(const std::vector<Hub>& hubs)
{
    // Counted around the whole batch, so several hubs arriving together give at most one entry.
    const int before = hubsWithChannels(hubs_);
    for (const Hub& hub : hubs)
        insert(hub, hub.positionInHubChain);
    const int after = hubsWithChannels(hubs_);
    Diff diff;
    if (before != after)
        diff.modelChange.push_back(Diff::ModelChange::hubCommunicationChange(after > 0));
    return diff;
}

// Names, levels, states and hubs play no part, so equal models can still differ in what their rows
// show.
bool operator==(const DeviceListModel& a, const DeviceListModel& b)
{
    return sameIds(a.connectedMixers(), b.connectedMixers()) && sameIds(a.disconnectedMixers(), b.disconnectedMixers())
        && a.groups() == b.groups();
}

} // namespace kestrow
