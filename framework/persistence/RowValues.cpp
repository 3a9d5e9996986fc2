#include "persistence/RowValues.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

namespace kestrow {

void StatementValues::submixSlots(const std::vector<std::optional<SubmixSlot>>& slotList)
{
    QJsonArray slotArray;
    for (const std::optional<SubmixSlot>& slot : slotList)
        slotArray.append(slot ? QJsonValue(slot->toJson()) : QJsonValue(QJsonValue::Null));
    m_values.push_back(QJsonDocument(slotArray).toJson(QJsonDocument::Compact));
}

// Every field the slot's JSON holds.
void RowFingerprint::submixSlots(const std::vector<std::optional<SubmixSlot>>& slotList)
{
    add(slotList.size());
    for (const std::optional<SubmixSlot>& slot : slotList) {
        add(slot ? 1 : 0);
        if (!slot)
            continue;
        nullableText(slot->channel.name);
        integer(boolValue(slot->channel.mode));
        integer(slot->channel.channelNumber);
        add(slot->volume | (slot->pan << 8) | (slot->width << 16) | (std::uint64_t(slot->isStereo) << 24));
    }
}

void RowFingerprint::addText(const QString& value)
{
    add(static_cast<std::uint64_t>(value.size()));
    const QChar* units = value.constData();
    qsizetype left = value.size();
    for (; left >= 4; left -= 4, units += 4) {
        std::uint64_t word = 0;
        std::memcpy(&word, units, sizeof word);
        add(word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, units, static_cast<std::size_t>(left) * sizeof(QChar));
    add(tail);
}

} // namespace kestrow
