#pragma once

#include "model/Mixer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kestrow {

// What the user gave the hardware that the session keeps but the network
// never took, sent while the link was down: of a mixer (by its id) its name,
// its group, its knobs' sources (submixes and their names with them) or a
// whole mix; of an input channel (by its number) its name and link, for the
// hub or the mixers. Each is owed until a send of it is taken; the session
// holds the value, so what is sent once the link is back is the latest one.
// Kept in memory only. Any thread.
class OwedToHardware {
public:
    using Key = std::int64_t;
    enum Item : unsigned { name = 1u << 0, group = 1u << 1, sources = 1u << 2, mix = 1u << 3, channel = 1u << 4 };

    // A send of `item` was taken (paid) or not (owed).
    void settle(Key key, Item item, bool taken);
    // A part of `item` was not taken; a part that was pays nothing.
    void oweUnlessTaken(Key key, Item item, bool taken)
    {
        if (!taken)
            settle(key, item, false);
    }
    // What a mixer's report must not undo: the values owed to it, kept from
    // the session's mixer over what the mixer still reports.
    struct Kept {
        unsigned items = 0;
        bool any() const { return (items & (group | sources | mix)) != 0; }
        void keep(const Mixer& held, Mixer& heard) const;
    };
    Kept kept(Key key) const;
    bool owesAnything(Key key) const;
    // Each key owed something, with its items (a mask of Item).
    std::vector<std::pair<Key, unsigned>> all() const;

private:
    mutable std::mutex lock_;
    std::map<Key, unsigned> owed_;   // guarded by lock_
};

} // namespace kestrow
