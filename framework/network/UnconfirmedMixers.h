#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kestrow {

struct Session;

// The mixers the levels decoders added for ids they did not know and that
// have not yet answered anything addressed to them (an information or a
// firmware answer). Until then a mixer may be a forged id: it does not count
// toward the session's cap, is never stored, and is dropped when room is
// needed or when it has not answered for a while. Every other mixer of the
// session (stored, shared by a peer, answered) is confirmed.
// Thread-safe: the decoder writes it, the store's save reads it.
class UnconfirmedMixers {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Heard for the first time at `when`; a mixer already held keeps its time.
    void add(std::uint16_t mixerID, TimePoint when);
    // Confirmed (it answered) or dropped. False when it was not held.
    bool remove(std::uint16_t mixerID);
    bool contains(std::uint16_t mixerID) const;
    std::size_t size() const;
    // Those first heard at least `lifetime` before `now`; they stay held.
    std::vector<std::uint16_t> expired(TimePoint now, std::chrono::milliseconds lifetime) const;
    // The session's mixers that are confirmed.
    std::size_t confirmedCount(const Session& session) const;
    // `session` without its unconfirmed mixers: what may be stored.
    void removeFrom(Session& session) const;

private:
    mutable std::mutex mutex_;
    std::bitset<0x10000> held_;   // guarded by mutex_; one bit per device id
    std::map<std::uint16_t, TimePoint> firstHeard_;
};

} // namespace kestrow
