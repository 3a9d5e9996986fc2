#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kestrow {

// What the user gave a mixer that the session keeps but the network never
// took: the mixer's name or its group, sent while the link was down. Each is
// owed until a send of it is taken; the session holds the value, so what is
// sent once the link is back is the latest one. Kept in memory only.
// Any thread.
class OwedToMixers {
public:
    enum Item : unsigned { name = 1u << 0, group = 1u << 1 };

    // A send of `item` was taken (paid) or not (owed).
    void settle(std::uint16_t mixerID, Item item, bool taken);
    bool owes(std::uint16_t mixerID, Item item) const;
    bool owesAnything(std::uint16_t mixerID) const;
    // Each mixer owed something, with its items (a mask of Item).
    std::vector<std::pair<std::uint16_t, unsigned>> all() const;

private:
    mutable std::mutex lock_;
    std::map<std::uint16_t, unsigned> owed_;   // guarded by lock_
};

} // namespace kestrow
