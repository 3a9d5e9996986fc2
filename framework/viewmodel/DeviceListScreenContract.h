#pragma once

#include "coordinator/DataChangeType.h"
#include "viewmodel/DeviceListModel.h"
#include "viewmodel/DeviceListState.h"
#include "viewmodel/ScreenLifeline.h"
#include "viewmodel/SectionedTableCalculator.h"

#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

class Coordinator;

// The table of the device list: group sections of mixers, then the disconnected ones.
using DeviceListTable = SectionedTableCalculator<DeviceListModel::SectionKey, Mixer>;

// The contract of the device list. The screen keeps its table and reacts to
// model and state changes; the contract follows the coordinator's hub and
// mixer announcements on the GUI thread and folds them into the model, once
// per turn of the GUI thread for every device announced since.
class DeviceListScreenContract {
public:
    explicit DeviceListScreenContract(Coordinator& coordinator);
    virtual ~DeviceListScreenContract();

    DeviceListScreenContract(const DeviceListScreenContract&) = delete;
    DeviceListScreenContract& operator=(const DeviceListScreenContract&) = delete;

    const DeviceListModel& model() const { return model_; }
    const DeviceListState::State& state() const { return state_; }

    // Changes model and state at once; later, on the GUI thread,
    // stateDidChange() then modelDidChange() with the model's diff, also when
    // nothing changed.
    void withValues(const std::function<void(DeviceListModel&, DeviceListState::State&)>& body);

    // Puts every hub and mixer of the session into the model: what it holds
    // when the screen is made, and again once the stored session is in place,
    // however late the store loads (its mixers are announced by no one).
    void loadStoredMixers();

    // Follows the announcements, and the stored session when it is in place.
    void startObserving();
    void stopObserving();

    // The table the screen shows, with its batch-update callback; none until the screen makes it.
    std::optional<DeviceListTable>& tableDiffCalculator() { return table_; }
    const std::optional<DeviceListTable>& tableDiffCalculator() const { return table_; }
    // A table whose rows are mixers by id, updated when a row's shown fields
    // change (name, connection, kind, intercom): never for levels alone.
    static DeviceListTable makeTable(DeviceListTable::Apply apply);

    // The mixer the table shows at `path`, and where the table shows a mixer.
    std::optional<Mixer> mixerAt(std::optional<IndexPath> path) const;
    std::optional<IndexPath> indexPath(const Mixer& mixer) const;

    virtual void modelDidChange(const DeviceListModel::Diff& diff) = 0;
    // True when the state differs from the state before the change.
    virtual void stateDidChange(bool changed) = 0;

private:
    void insertAnnounced(const std::vector<MixerUpdated>& changes);
    void insertAnnounced(const std::vector<HubUpdated>& changes);
    // Calls the screen back with a change already made.
    void tell(const DeviceListState::State& stateBefore, DeviceListModel::Diff diff);

    Coordinator& coordinator_;
    DeviceListModel model_;
    DeviceListState::State state_ = DeviceListState::State::viewing();
    std::optional<DeviceListTable> table_;
    ObserverRegistration observers_;
    ScreenLifeline lifeline_;
};

} // namespace kestrow
