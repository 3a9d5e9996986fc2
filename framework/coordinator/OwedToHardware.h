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
// whole mix, and the latest setting of each of its surface's controls (a
// knob's level, the master knob, a button mode, the brightness, Identify's
// stop); of an input channel (by its number) its name and link, for the hub
// or the mixers, and the links of the first sixteen channels that every
// mixer follows (under channel 0, the first they carry). Each is owed until
// a send of it is taken; the session holds the value, so what is sent once
// the link is back is the latest one. Kept in memory only. Any thread.
class OwedToHardware {
public:
    using Key = std::int64_t;
    enum Item : unsigned {
        name = 1u << 0,
        group = 1u << 1,
        sources = 1u << 2,
        mix = 1u << 3,
        channel = 1u << 4,
        links = 1u << 5,
        controls = 1u << 6,
    };
    // A control's setting as the mixer takes it: `parameter` to `value`, `count` times.
    struct Setting {
        std::uint8_t parameter = 0;
        std::uint8_t value = 0;
        int count = 1;
        friend bool operator==(const Setting&, const Setting&) = default;
    };

    // A send of `item` was taken (paid) or not (owed).
    void settle(Key key, Item item, bool taken);
    // A part of `item` was not taken; a part that was pays nothing.
    void oweUnlessTaken(Key key, Item item, bool taken)
    {
        if (!taken)
            settle(key, item, false);
    }
    // The latest setting of the control `slot`: owed when not taken, in the
    // place of what that control owed, and paid when taken.
    void settleControl(Key key, unsigned slot, const Setting& setting, bool taken);
    // What the key's controls owe, in the order first owed.
    std::vector<Setting> controlsOwed(Key key) const;
    // What a mixer's report must not undo: the values owed to it, kept from
    // the session's mixer over what the mixer still reports.
    struct Kept {
        unsigned items = 0;
        bool any() const { return (items & (group | sources | mix | controls)) != 0; }
        void keep(const Mixer& held, Mixer& heard) const;
    };
    Kept kept(Key key) const;
    bool owesAnything(Key key) const;
    // Each key owed something, with its items (a mask of Item).
    std::vector<std::pair<Key, unsigned>> all() const;

private:
    // `item` of the key is paid, with every control's setting when it is `controls`. Under lock_.
    void pay(Key key, Item item);

    mutable std::mutex lock_;
    std::map<Key, unsigned> owed_;   // guarded by lock_
    // Of each key owing `controls`: each control's slot and latest setting.
    std::map<Key, std::vector<std::pair<unsigned, Setting>>> controls_;   // guarded by lock_
};

} // namespace kestrow
