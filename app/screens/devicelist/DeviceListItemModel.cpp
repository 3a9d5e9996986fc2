/*
 * Answers Qt's item views for the device list: titles, role values, item flags and drag data. A
 * drag writes the ids of connected mixers as decimal lines under a private MIME type; a drop reads
 * them back, finds the group from the section under the pointer and hands both to the screen's
 * callback, which does the regrouping. The set of ids still owed a name or group is kept here too,
 * and rowData answers from it.
 */
#include "screens/devicelist/DeviceListItemModel.h"

#include <QMimeData>

namespace kestrow {

QString DeviceListItemModel::mimeType()
{
    return QStringLiteral("application/x-kestrow-connected-mixer");
}

QString DeviceListItemModel::sectionTitle(DeviceListModel::SectionKey key)
{
    if (key == DeviceListModel::disconnectedSectionKey)
        return QStringLiteral("Disconnected Mixers");
    if (key == 0)
        return QStringLiteral("Ungrouped Mixers");
    return QStringLiteral("Group ") + QString::number(key);
}

// Pieces that are no number or lie above 65535 are skipped, among them the empty one after the
// last newline: "12\n70000\nx\n" gives {12}. With no usable id left the data counts as not ours.
std::optional<std::vector<std::uint16_t>> DeviceListItemModel::draggedIds(const QMimeData* data)
{
    if (!data || !data->hasFormat(mimeType()))
        return std::nullopt;
    std::vector<std::uint16_t> ids;
    for (const QByteArray& line : data->data(mimeType()).split('\n')) {
        bool ok = false;
        const uint id = line.trimmed().toUInt(&ok);
        if (ok && id <= 0xFFFF)
            ids.push_back(std::uint16_t(id));
    }
    if (ids.empty())
        return std::nullopt;
    return ids;
}

QMimeData* DeviceListItemModel::dragData(const std::vector<std::uint16_t>& ids)
{
    QByteArray text;
    for (const std::uint16_t id : ids)
        text += QByteArray::number(id) + '\n';
    auto* data = new QMimeData;
    data->setData(mimeType(), text);
    return data;
}

// The connected role decides for sections and rows alike. A section can take a drop but is never
// selected or dragged; a disconnected row is merely enabled.
Qt::ItemFlags DeviceListItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const bool connected = index.data(connectedRole).toBool();
    if (sectionKeyAt(index))
        return Qt::ItemIsEnabled | (connected ? Qt::ItemIsDropEnabled : Qt::NoItemFlags);
    if (!connected)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList DeviceListItemModel::mimeTypes() const
{
    return {mimeType()};
}

// Disconnected rows in the selection are left out; with no id left, null tells the view that there
// is nothing to drag.
QMimeData* DeviceListItemModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<std::uint16_t> ids;
    for (const QModelIndex& index : indexes) {
        const Mixer* mixer = rowAt(index);
        if (mixer && mixer->connection() == HardwareConnection::connected)
            ids.push_back(mixer->id);
    }
    return ids.empty() ? nullptr : dragData(ids);
}

// A drop may name a section or a mixer row as its parent; a row stands for the section it is in.
// Key 0, the ungrouped mixers, is a valid target.
std::optional<std::int64_t> DeviceListItemModel::dropGroup(const QModelIndex& parent) const
{
    const QModelIndex section = sectionKeyAt(parent) ? parent : parent.parent();
    const DeviceListModel::SectionKey* key = sectionKeyAt(section);
    if (!key || *key == DeviceListModel::disconnectedSectionKey)
        return std::nullopt;
    return *key;
}

bool DeviceListItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                          const QModelIndex& parent) const
{
    return draggedIds(data) && dropGroup(parent);
}

bool DeviceListItemModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                       const QModelIndex& parent)
{
    // This check has to come first: it proves that both optionals dereferenced below hold a value.
    if (!canDropMimeData(data, action, row, column, parent) || !dropOnGroup_)
        return false;
    dropOnGroup_(*draggedIds(data), *dropGroup(parent));
    // The list follows through the model's own change; the view must not remove the rows.
    return false;
}

void DeviceListItemModel::recheckNotYetOnMixer(std::uint16_t id)
{
    const bool owed = askNotYetOnMixer_ && askNotYetOnMixer_(id);
    if (owed == notYetOnMixer_.contains(id))
        return;
    // The set changes before dataChanged goes out, because rowData reads it when the view asks
    // again. It also changes when no row is found, so a row that arrives later shows the right
    // answer.
    if (owed)
        notYetOnMixer_.insert(id);
    else
        notYetOnMixer_.erase(id);
    const QModelIndexList found = match(index(0, 0), mixerIdRole, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty())
        emit dataChanged(found.front(), found.front(), {notYetOnMixerRole});
}

QVariant DeviceListItemModel::sectionData(const DeviceListModel::SectionKey& key, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return sectionTitle(key);
    case connectedRole:
        return key != DeviceListModel::disconnectedSectionKey;
    default:
        return {};
    }
}

QVariant DeviceListItemModel::rowData(const Mixer& mixer, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return mixer.name;
    case mixerIdRole:
        return mixer.id;
    case connectedRole:
        return mixer.connection() == HardwareConnection::connected;
    case lastResponseTimeRole:
        return mixer.lastResponseTime;
    case intercomRole:
        return mixer.state.page0.contains(MixerStatePage0::intercomOutgoing);
    case mixerCardRole:
        return mixer.mixerType == MixerType::KestrowMixerCard;
    case notYetOnMixerRole:
        return notYetOnMixer_.contains(mixer.id);
    default:
        return {};
    }
}

} // namespace kestrow
