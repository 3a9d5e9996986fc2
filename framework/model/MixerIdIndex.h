#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

// The positions of a list's mixers by device id, so that a lookup does not
// walk the list: open addressing over a table kept at most half full. Where
// an id is held twice, the first position stays, as a walk from the front
// would find it.
class MixerIdIndex {
public:
    std::optional<std::size_t> find(std::uint16_t id) const
    {
        if (slots_.empty())
            return std::nullopt;
        for (std::size_t at = home(id);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (slot.position == empty)
                return std::nullopt;
            if (slot.id == id)
                return slot.position;
        }
    }

    // The mixer at `position`, which follows every position added before.
    void add(std::uint16_t id, std::size_t position)
    {
        if ((count_ + 1) * 2 > slots_.size())
            resize(std::max<std::size_t>(minimumSlots, slots_.size() * 2));
        insert(id, static_cast<std::uint32_t>(position));
    }

    // Empties the index, sized for `expected` mixers to be added again.
    void reset(std::size_t expected)
    {
        std::size_t size = minimumSlots;
        while (size < expected * 2)
            size *= 2;
        setEmpty(size);
    }

    void clear()
    {
        slots_.clear();
        count_ = 0;
        shift_ = 32;
    }

private:
    struct Slot {
        std::uint32_t position;
        std::uint16_t id;
    };
    static constexpr std::uint32_t empty = UINT32_MAX;
    static constexpr std::size_t minimumSlots = 16;

    // Fibonacci hashing: ids that follow each other land apart.
    std::size_t home(std::uint16_t id) const { return (std::uint32_t{id} * 2654435769u) >> shift_; }

    void insert(std::uint16_t id, std::uint32_t position)
    {
        for (std::size_t at = home(id);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (slot.position == empty) {
                slot = {position, id};
                ++count_;
                return;
            }
            if (slot.id == id)
                return;
        }
    }

    void setEmpty(std::size_t size)
    {
        slots_.assign(size, Slot{empty, 0});
        count_ = 0;
        shift_ = 32;
        for (std::size_t s = size; s > 1; s /= 2)
            --shift_;
    }

    void resize(std::size_t size)
    {
        const std::vector<Slot> held = std::move(slots_);
        setEmpty(size);
        for (const Slot& slot : held) {
            if (slot.position != empty)
                insert(slot.id, slot.position);
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    int shift_ = 32;
};

} // namespace kestrow
