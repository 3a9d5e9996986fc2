/*
 * Carries the coordinator's announcements to a device list screen: it looks the announced ids up
 * in a session snapshot, folds the devices into the model and posts the diff to the screen's
 * callbacks. Mixer reports first try replacement in place; when a row would change section, appear
 * or leave, they go through withValues(), which copies and compares the whole model. The model
 * changes at once and the callbacks run later, so a callback may find model() already ahead of its
 * diff. Path lookups read the screen's table instead of the model.
 */
#include "viewmodel/DeviceListScreenContract.h"

#include "coordinator/Coordinator.h"
#include "viewmodel/AnnouncedDevices.h"

namespace kestrow {

DeviceListScreenContract::DeviceListScreenContract(Coordinator& coordinator)
    : coordinator_(coordinator)
{
}

DeviceListScreenContract::~DeviceListScreenContract() = default;

void DeviceListScreenContract::withValues(
    const std::function<void(DeviceListModel&, DeviceListState::State&)>& body)
{
    // Both copies have to be taken before body runs, as they are the old side of the comparison.
    const DeviceListModel before = model_;
    const DeviceListState::State stateBefore = state_;
    body(model_, state_);
    tell(stateBefore, before.diffed(model_));
}

void DeviceListScreenContract::tell(const DeviceListState::State& stateBefore, DeviceListModel::Diff diff)
{
    // The lambda owns its copies because the caller's values are gone by the time it runs. The
    // liveness handle is there for the second call: stateDidChange() may end this object, and
    // modelDidChange() must not be called on it then.
    lifeline_.post([this, stateBefore, diff = std::move(diff), alive = lifeline_.liveness()] {
        // The state as it is now: a later change may already have moved it.
        stateDidChange(!(state_ == stateBefore));
        if (!alive.expired())
            modelDidChange(diff);
    });
}

void DeviceListScreenContract::loadStoredMixers()
{
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    // Hubs and mixers go in as two changes on purpose: in a single one, a new section layout would
    // make diffed() return before it compares the hubs.
    withValues([&](DeviceListModel& model, DeviceListState::State&) {
        for (const Hub& hub : session->hubs)
            model.insert(hub, hub.positionInHubChain);
    });
    withValues([&](DeviceListModel& model, DeviceListState::State&) {
        for (const Mixer& mixer : session->mixers)
            model.insert(mixer);
    });
}

void DeviceListScreenContract::startObserving()
{
    // Dropping earlier registrations first keeps a second start from handling each announcement
    // twice.
    observers_.clear();
    observers_.observeBatches(&coordinator_, &Coordinator::hubDataChanged,
                              [this](const std::vector<HubUpdated>& changes) { insertAnnounced(changes); });
    observers_.observeBatches(&coordinator_, &Coordinator::mixerDataChanged,
                              [this](const std::vector<MixerUpdated>& changes) { insertAnnounced(changes); });
}

void DeviceListScreenContract::insertAnnounced(const std::vector<HubUpdated>& changes)
{
    // Holding the shared pointer keeps this session alive for the whole loop, and all the ids are
    // looked up in the same one.
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    std::vector<Hub> hubs;
    for (const HubUpdated& change : changes) {
        if (std::optional<Hub> hub = announcedHub(*session, change.id))
            hubs.push_back(std::move(*hub));
    }
    // This route leaves the state alone, so the present state serves as the one before.
    if (!hubs.empty())
        tell(state_, model_.insertHubs(hubs));
}

void DeviceListScreenContract::insertAnnounced(const std::vector<MixerUpdated>& changes)
{
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    std::vector<Mixer> mixers;
    // Mixers the session no longer holds (they gave way to a new one) leave the list.
    std::vector<Mixer> gone;
    for (const MixerUpdated& change : changes) {
        if (std::optional<Mixer> mixer = announcedMixer(*session, change.id)) {
            mixers.push_back(std::move(*mixer));
        } else {
            // An id and a disconnected connection are enough: the model finds mixers by id, and
            // remove() erases a row only when its argument is disconnected.
            Mixer left;
            left.id = change.id;
            left.setConnection(HardwareConnection::disconnected);
            // A mixer the list does not hold either needs no removal, and so causes no callback.
            if (model_[left])
                gone.push_back(std::move(left));
        }
    }
    if (mixers.empty() && gone.empty())
        return;
    // Reports that keep every row in its section cost only their own rows.
    if (gone.empty()) {
        // No result means the model is unchanged, so the full route below can start afresh. An
        // empty diff is still a result and is told to the screen.
        if (std::optional<DeviceListModel::Diff> diff = model_.replaceInPlace(mixers)) {
            tell(state_, std::move(*diff));
            return;
        }
    }
    withValues([&](DeviceListModel& model, DeviceListState::State&) {
        for (const Mixer& mixer : gone)
            model.remove(mixer);
        for (const Mixer& mixer : mixers)
            model.insert(mixer);
    });
}

void DeviceListScreenContract::stopObserving()
{
    observers_.clear();
}

DeviceListTable DeviceListScreenContract::makeTable(DeviceListTable::Apply apply)
{
    const auto sameRow = [](const Mixer& a, const Mixer& b) {
        // Reads a single flag of the state, so mixers whose states differ elsewhere still count as
        // the same row.
        const auto intercom = [](const Mixer& mixer) { return mixer.state.page0.contains(MixerStatePage0::intercomOutgoing); };
        return a.connection() == b.connection() && a.name == b.name && a.mixerType == b.mixerType
            && intercom(a) == intercom(b);
    };
    return DeviceListTable([](const Mixer& mixer) { return std::size_t(mixer.id); }, sameRow, std::move(apply));
}

std::optional<Mixer> DeviceListScreenContract::mixerAt(std::optional<IndexPath> path) const
{
    if (!path || !table_)
        return std::nullopt;
    const Mixer* mixer = table_->sectionedValues().at(*path);
    // Handing out a copy keeps the result valid when the table changes later.
    return mixer ? std::optional(*mixer) : std::nullopt;
}

std::optional<IndexPath> DeviceListScreenContract::indexPath(const Mixer& mixer) const
{
    if (!table_)
        return std::nullopt;
    const auto& sections = table_->sectionedValues().sections;
    // The section follows from the mixer passed in: if the table shows it under group 1 and the
    // argument says group 2, it is not found.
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
        // arrange() makes one section per key, so a miss in this one is final.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kestrow
