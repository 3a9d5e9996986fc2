#pragma once

#include "coordinator/DeviceListControllerDelegate.h"
#include "coordinator/SessionSets.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/MixerTable.h"
#include "support/ScreenFixture.h"

#include "support/WidgetDrag.h"

#include <QString>

#include <memory>

#include <utility>
#include <vector>

namespace kestrow::test {

// Keeps every row action the device list hands on.
struct RecordingListDelegate final : DeviceListControllerDelegate {
    std::vector<std::optional<std::uint16_t>> selected;
    std::vector<Mixer> regrouped;
    std::vector<std::pair<Mix, std::uint16_t>> mixesSent;
    std::vector<std::pair<std::uint16_t, bool>> identified;
    std::vector<Mixer> zeroed;

    void mixerSelected(const std::optional<Mixer>& mixer) override
    {
        selected.push_back(mixer ? std::optional(mixer->id) : std::nullopt);
    }
    bool mixerGroupChanged(const Mixer& mixer) override
    {
        regrouped.push_back(mixer);
        return true;
    }
    bool sendMix(const Mix& mix, std::uint16_t toMixerID) override
    {
        mixesSent.emplace_back(mix, toMixerID);
        return true;
    }
    bool identifyMixer(const Mixer& mixer, bool on) override
    {
        identified.emplace_back(mixer.id, on);
        return true;
    }
    bool zeroOutMix(const Mixer& mixer) override
    {
        zeroed.push_back(mixer);
        return true;
    }
};

// The device list over the whole system. Mixers reach it as the network's do:
// stored in the session, then announced by the coordinator. They stay
// connected until a test says otherwise.
class DeviceListTest : public ScreenTest {
protected:
    using Shown = std::vector<std::pair<QString, std::vector<std::uint16_t>>>;

    void start()
    {
        timing.neverSilent();
        startSystem();
    }

    DeviceListScreen* open(DeviceListOptions options = {})
    {
        options.timing.confirmation = {std::chrono::milliseconds(5), std::chrono::milliseconds(20),
                                       std::chrono::milliseconds(5)};
        screen = host(new DeviceListScreen(*coordinator, std::move(options)));
        return screen;
    }

    static Mixer mixer(std::uint16_t id, std::int64_t group,
                       HardwareConnection connection = HardwareConnection::connected)
    {
        return Mixer(QStringLiteral("Mixer %1").arg(id, 0, 16), MixerType::KestrowMixer, id, Mix(), group,
                     Mixer::currentEpochTime(), connection);
    }

    void put(const Mixer& value)
    {
        workspace->modifySession([&](Session& session) {
            session_sets::updateWith(session.mixers, value);
        });
        coordinator->notify(MixerUpdated{value.id});
    }

    // Section titles with their rows' ids, as the table shows them.
    Shown shown() const
    {
        Shown result;
        const DeviceListItemModel& items = *screen->itemModel();
        for (int s = 0; s < items.rowCount(); ++s) {
            const QModelIndex section = items.index(s, 0);
            std::vector<std::uint16_t> ids;
            for (int r = 0; r < items.rowCount(section); ++r)
                ids.push_back(std::uint16_t(items.index(r, 0, section).data(DeviceListItemModel::mixerIdRole).toUInt()));
            result.emplace_back(section.data().toString(), ids);
        }
        return result;
    }

    bool shows(std::uint16_t id) const
    {
        for (const auto& [title, ids] : shown()) {
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                return true;
        }
        return false;
    }

    IndexPath pathOf(std::uint16_t id) const
    {
        const Shown sections = shown();
        for (int s = 0; s < int(sections.size()); ++s) {
            const auto& ids = sections[std::size_t(s)].second;
            for (int r = 0; r < int(ids.size()); ++r) {
                if (ids[std::size_t(r)] == id)
                    return IndexPath{s, r};
            }
        }
        ADD_FAILURE() << "no row for mixer " << id;
        return IndexPath{-1, -1};
    }

    DeviceListState::State::Kind stateKind() const { return screen->state().kind(); }

    // A drag of the row of `id` as the table runs one: the list regroups from
    // the moment it starts, and the drag carries the row's own data over the
    // window until endDrag().
    std::unique_ptr<WidgetDrag> startDrag(std::uint16_t id)
    {
        const QModelIndex row = screen->itemModel()->indexOf(pathOf(id));
        // The press that starts a drag makes its row the current one; else the
        // current row is whichever was listed first when the table took the keys.
        screen->mixerTable()->setCurrentIndex(row);
        screen->mixerTable()->dragBegan();
        return std::make_unique<WidgetDrag>(*window, std::unique_ptr<QMimeData>(screen->itemModel()->mimeData({row})));
    }

    void endDrag(std::unique_ptr<WidgetDrag> drag)
    {
        drag->drop();
        drag.reset();
        screen->mixerTable()->dragEnded();
    }

    DeviceListScreen* screen = nullptr;
    RecordingListDelegate recorded;
};

} // namespace kestrow::test
