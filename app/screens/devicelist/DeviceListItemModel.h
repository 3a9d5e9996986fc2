#pragma once

#include "viewmodel/DeviceListModel.h"
#include "viewmodel/SectionedItemModel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QMimeData;

namespace kestrow {

// The device list's rows for Qt's views: one top-level row per section (a
// group of connected mixers, then the disconnected ones), the mixers as its
// children. Connected rows drag as a MIME type of our own holding their ids;
// a drop on a group's section or rows hands the ids and that group to the
// screen.
class DeviceListItemModel final : public SectionedItemModel<DeviceListModel::SectionKey, Mixer> {
public:
    enum Role {
        mixerIdRole = Qt::UserRole + 1,   // rows: the device id
        connectedRole,                    // rows and sections: whether the mixer (or section) is connected
        lastResponseTimeRole,             // rows: when the mixer was last heard from, seconds since 1970
        intercomRole,                     // rows: the mixer talks on its intercom
        mixerCardRole,                    // rows: a mixer card rather than a mixer
        notYetOnMixerRole,                // rows: a name or group the user gave has not reached the mixer yet
    };

    // Dropped ids and the group of the section they were dropped on.
    using DropOnGroup = std::function<void(const std::vector<std::uint16_t>& ids, std::int64_t group)>;

    explicit DeviceListItemModel(QObject* parent = nullptr) : SectionedItemModel(parent) {}

    void setDropOnGroup(DropOnGroup drop) { dropOnGroup_ = std::move(drop); }
    // Where notYetOnMixerRole is answered from.
    void setNotYetOnMixer(std::function<bool(std::uint16_t)> ask) { askNotYetOnMixer_ = std::move(ask); }
    // Asks again for the mixer; its row shows new data when the answer changed.
    void recheckNotYetOnMixer(std::uint16_t id);

    static QString mimeType();
    static QString sectionTitle(DeviceListModel::SectionKey key);
    // The mixer ids a drag carries; none when it is not ours.
    static std::optional<std::vector<std::uint16_t>> draggedIds(const QMimeData* data);
    static QMimeData* dragData(const std::vector<std::uint16_t>& ids);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

protected:
    QVariant sectionData(const DeviceListModel::SectionKey& key, int role) const override;
    QVariant rowData(const Mixer& mixer, int role) const override;

private:
    // The group a drop on `parent` lands in; none for the disconnected section.
    std::optional<std::int64_t> dropGroup(const QModelIndex& parent) const;

    DropOnGroup dropOnGroup_;
    std::function<bool(std::uint16_t)> askNotYetOnMixer_;
    std::set<std::uint16_t> notYetOnMixer_;   // the answers the rows show
};

} // namespace kestrow
