/*
 * Follows the announcements of a KestrowAppDelegate one by one, fetches the device from the
 * current session and inserts it into the model through withValues(). Each such change copies and
 * compares the whole model, then posts the state and model callbacks for later. An announcement
 * that yields no device changes nothing. The path lookups work on the table the screen keeps,
 * which may differ from the model until the screen has updated it.
 */
#include "viewmodel/DeviceListViewControllerProtocol.h"

#include "coordinator/KestrowAppDelegate.h"
#include "viewmodel/AnnouncedDevices.h"

namespace kestrow {

DeviceListViewControllerProtocol::DeviceListViewControllerProtocol(KestrowAppDelegate& coordinator)
    : coordinator_(coordinator)
{
}

DeviceListViewControllerProtocol::~DeviceListViewControllerProtocol() = default;

void DeviceListViewControllerProtocol::withValues(
    const std::function<void(DeviceListModel&, DeviceListState::State&)>& body)
{
    // Taken before body runs, since the diff and the state comparison both need the old values.
    const DeviceListModel before = model_;
    const DeviceListState::State stateBefore = state_;
    body(model_, state_);
    // The diff is worked out here, when the lambda is made, so it describes this change alone even
    // if others follow before the callbacks run.
    lifeline_.post([this, stateBefore, diff = before.diffed(model_), alive = lifeline_.liveness()] {
        // The state as it is now: a later change may already have moved it.
        stateDidChange(!(state_ == stateBefore));
        // stateDidChange() may end this object, so its liveness is checked again before the second
        // call.
        if (!alive.expired())
            modelDidChange(diff);
    });
}

void DeviceListViewControllerProtocol::startObserving()
{
    // Clearing first means that starting twice does not double the observers.
    observers_.clear();
    observers_.observe(&coordinator_, &KestrowAppDelegate::hubDataChanged, [this](HubUpdated change) {
        // A hub at position 255 leaves the model as it was, yet the callbacks are still posted,
        // with an empty diff.
        if (const std::optional<Hub> hub = announcedHub(*coordinator_.workspace().sessionSnapshot(), change.id))
            withValues([&](DeviceListModel& model, DeviceListState::State&) { model.insert(*hub, hub->positionInHubChain); });
    });
    observers_.observe(&coordinator_, &KestrowAppDelegate::mixerDataChanged, [this](MixerUpdated change) {
        if (const std::optional<Mixer> mixer = announcedMixer(*coordinator_.workspace().sessionSnapshot(), change.id))
            withValues([&](DeviceListModel& model, DeviceListState::State&) { model.insert(*mixer); });
    });
}

void DeviceListViewControllerProtocol::stopObserving()
{
    observers_.clear();
}

DeviceListTable DeviceListViewControllerProtocol::makeTable(DeviceListTable::Apply apply)
{
    // The id tells which row it is, and rowChanged() whether it needs an update, by the same rule
    // as the model's updated entries; a new brightness level or firmware therefore refreshes the
    // row.
    return DeviceListTable([](const Mixer& mixer) { return std::size_t(mixer.id); },
                           [](const Mixer& a, const Mixer& b) { return !DeviceListModel::rowChanged(a, b); },
                           std::move(apply));
}

std::optional<Mixer> DeviceListViewControllerProtocol::mixerAt(std::optional<IndexPath> path) const
{
    if (!path || !table_)
        return std::nullopt;
    const Mixer* mixer = table_->sectionedValues().at(*path);
    return mixer ? std::optional(*mixer) : std::nullopt;
}

std::optional<IndexPath> DeviceListViewControllerProtocol::indexPath(const Mixer& mixer) const
{
    if (!table_)
        return std::nullopt;
    const auto& sections = table_->sectionedValues().sections;
    // A disconnected mixer is looked for under the shared key, whatever its group says.
    const DeviceListModel::SectionKey key = mixer.connection() == HardwareConnection::connected
                                                ? mixer.group
                                                : DeviceListModel::disconnectedSectionKey;
    for (int s = 0; s < static_cast<int>(sections.size()); ++s) {
        if (sections[std::size_t(s)].key != key)
            continue;
        const auto& rows = sections[std::size_t(s)].rows;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            if (rows[std::size_t(r)].id == mixer.id)
                return IndexPath{s, r};
        }
        // Sections laid out by the model have distinct keys, so looking further would find
        // nothing.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kestrow
