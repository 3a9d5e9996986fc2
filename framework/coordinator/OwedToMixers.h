#pragma once

#include "model/Mixer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kestrow {

// What the user gave a mixer that the session keeps but the network never
// took, sent while the link was down: the mixer's name, its group, its knobs'
// sources (submixes and their names with them), or a whole mix. Each is
// owed until a send of it is taken; the session holds the value, so what is
// sent once the link is back is the latest one. Kept in memory only.
// Any thread.
class OwedToMixers {
public:
    enum Item : unsigned { name = 1u << 0, group = 1u << 1, sources = 1u << 2, mix = 1u << 3 };

    // A send of `item` was taken (paid) or not (owed).
    void settle(std::uint16_t mixerID, Item item, bool taken);
    // A part of `item` was not taken; a part that was pays nothing.
    void oweUnlessTaken(std::uint16_t mixerID, Item item, bool taken)
    {
        if (!taken)
            settle(mixerID, item, false);
    }
    // What a mixer's report must not undo: the values owed to it, kept from
    // the session's mixer over what the mixer still reports.
    struct Kept {
        unsigned items = 0;
        bool any() const { return (items & (group | sources | mix)) != 0; }
        void keep(const Mixer& held, Mixer& heard) const;
    };
    Kept kept(std::uint16_t mixerID) const;
    bool owesAnything(std::uint16_t mixerID) const;
    // Each mixer owed something, with its items (a mask of Item).
    std::vector<std::pair<std::uint16_t, unsigned>> all() const;

private:
    mutable std::mutex lock_;
    std::map<std::uint16_t, unsigned> owed_;   // guarded by lock_
};

} // namespace kestrow
