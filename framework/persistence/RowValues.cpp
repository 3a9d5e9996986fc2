/*
 * Feeds the longer row values into the fingerprint: a submix slot by slot, and a text in 64-bit
 * words.
 */
#include "persistence/RowValues.h"

#include <cstring>

namespace kestrow {

// Every field the slot's JSON holds.
void RowFingerprint::submixSlots(const Submix& submix)
{
    const std::vector<std::optional<SubmixSlot>>& slotList = submix.slotList;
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
    // The length goes in first, then four UTF-16 units per word. "abcde" adds 5, the word for
    // "abcd" and a tail holding "e"; the tail starts as zero so its unused bytes are fixed.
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
