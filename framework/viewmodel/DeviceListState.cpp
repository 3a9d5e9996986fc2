/*
 * Converts the list's interaction state to a QVariant and back, and trims a selection to the
 * mixers still connected. Viewing and reordering travel as texts, a selection as a list of ids.
 * Reading is strict: one unfit entry makes the whole value invalid instead of being left out.
 */
#include "viewmodel/DeviceListState.h"

#include "viewmodel/DeviceListModel.h"

#include <QVariantList>

#include <limits>

namespace kestrow {

namespace {

const QString viewingText = QStringLiteral("viewing");
const QString reorderingText = QStringLiteral("reordering");

// A list entry that is a whole number 0-65535, and nothing else.
std::optional<std::uint16_t> mixerID(const QVariant& entry)
{
    // The type is checked first because QVariant would also convert texts, fractions and booleans
    // to a number.
    switch (entry.typeId()) {
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong value = entry.toLongLong(&ok);
        // Checked before narrowing: 65535 passes, while 65536 would wrap to 0 and -1 to 65535.
        if (ok && value >= 0 && value <= std::numeric_limits<std::uint16_t>::max())
            return static_cast<std::uint16_t>(value);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QVariant DeviceListState::State::plistRepresentation() const
{
    switch (kind_) {
    case Kind::viewing:
        return viewingText;
    case Kind::reordering:
        return reorderingText;
    case Kind::selecting: {
        QVariantList ids;
        // The set yields ids ascending, so a selection of 9 and 2 is written as 2, 9.
        for (const std::uint16_t id : selected_)
            ids.append(QVariant::fromValue(id));
        return ids;
    }
    }
    return {};
}

std::optional<DeviceListState::State> DeviceListState::State::fromPlistRepresentation(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == viewingText)
            return viewing();
        if (text == reorderingText)
            return reordering();
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    // Repeated ids collapse in the set, and an empty list is a valid selection of nothing.
    std::set<std::uint16_t> ids;
    for (const QVariant& entry : value.toList()) {
        const std::optional<std::uint16_t> id = mixerID(entry);
        if (!id)
            return std::nullopt;
        ids.insert(*id);
    }
    return selecting(std::move(ids));
}

void DeviceListState::State::validateWithModel(const DeviceListModel& model)
{
    if (kind_ != Kind::selecting)
        return;
    // With 2, 5 and 9 selected and 5, 9 and 11 connected, 5 and 9 remain. The kind stays selecting
    // even when no id is left.
    std::set<std::uint16_t> connected;
    for (const Mixer& mixer : model.connectedMixers()) {
        if (selected_.count(mixer.id))
            connected.insert(mixer.id);
    }
    selected_ = std::move(connected);
}

} // namespace kestrow
