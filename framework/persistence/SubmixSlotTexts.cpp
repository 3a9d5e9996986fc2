#include "persistence/SubmixSlotTexts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace kestrow {

namespace {

// Every field a slot's JSON holds, a null name told from an empty one (stricter
// than the JSON needs: a text made again costs time, a stale one a mix).
bool sameName(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->isNull() == b->isNull() && *a == *b;
}

bool sameStoredSlot(const std::optional<SubmixSlot>& a, const std::optional<SubmixSlot>& b)
{
    if (!a || !b)
        return !a && !b;
    return sameName(a->channel.name, b->channel.name) && a->channel.mode == b->channel.mode
        && a->channel.channelNumber == b->channel.channelNumber && a->volume == b->volume && a->pan == b->pan
        && a->width == b->width && a->isStereo == b->isStereo;
}

} // namespace

QByteArray SubmixSlotTexts::textOf(const std::vector<std::optional<SubmixSlot>>& slotList)
{
    QJsonArray slotArray;
    for (const std::optional<SubmixSlot>& slot : slotList)
        slotArray.append(slot ? QJsonValue(slot->toJson()) : QJsonValue(QJsonValue::Null));
    return QJsonDocument(slotArray).toJson(QJsonDocument::Compact);
}

QByteArray SubmixSlotTexts::textOf(const Submix& submix)
{
    const std::uint16_t hash = submix.hashValue();
    if (const auto kept = kept_.find(hash); kept != kept_.end()
        && std::ranges::equal(kept->second.slotList, submix.slotList, sameStoredSlot))
        return kept->second.text;
    if (kept_.size() >= maxKept && !kept_.contains(hash))
        kept_.clear();
    Kept& kept = kept_[hash];
    kept.slotList = submix.slotList;
    kept.text = textOf(submix.slotList);
    return kept.text;
}

} // namespace kestrow
