#pragma once

#include "model/Submix.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestrow {

// The stored text of submixes' slots: a JSON array, null for an empty slot and
// the slot's JSON object for a filled one. Building it is most of a submix row's
// cost, so the text made for a submix is kept and made again only once its slots
// change. Not guarded: one connection's thread uses it.
class SubmixSlotTexts {
public:
    static QByteArray textOf(const std::vector<std::optional<SubmixSlot>>& slotList);

    // The same text, from the one kept for the submix's hash while its slots are
    // field for field those it was made from.
    QByteArray textOf(const Submix& submix);

private:
    struct Kept {
        std::vector<std::optional<SubmixSlot>> slotList;
        QByteArray text;
    };
    // More submixes than a session holds: past it the texts are made afresh.
    static constexpr std::size_t maxKept = 1024;

    std::unordered_map<std::uint16_t, Kept> kept_;
};

} // namespace kestrow
