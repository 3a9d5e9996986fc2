#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace kestrow {

// Mixers heard by ids the session does not hold, kept apart from the session
// until each answers a request this copy sent to its own id: until then it
// may be a forged id. Each keeps the bytes of its latest levels answer, decoded
// only once it answers, so a forged id costs a copy of its datagram and a
// look-up. At most `capacity` are held; a
// newcomer takes the place of the one heard longest ago among those heard
// once, so ever-new ids churn among themselves, while a mixer heard again within `repeatWindow` (a real one answers every
// heartbeat) keeps its place and is asked first.
// Thread-safe (the decoder writes it; tests and diagnostics read it).
class UnconfirmedMixers {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A levels datagram as it came; the longer of the two formats fits.
    struct Levels {
        std::array<std::uint8_t, 65> bytes{};
        std::size_t length = 0;
        std::span<const std::uint8_t> datagram() const { return {bytes.data(), length}; }
    };

    UnconfirmedMixers(std::size_t capacity, std::chrono::milliseconds repeatWindow);

    // Heard at `when` with `datagram` (its levels; at most 65 bytes, the rest
    // is dropped): kept as its latest. Answers whether it was held already.
    bool hear(std::uint16_t mixerID, std::span<const std::uint8_t> datagram, TimePoint when);
    // Answered a request this copy sent to every mixer at `when`: it talks
    // back, so it is asked by its own id ahead of ids only heard once, with or
    // without its levels (it may have been given up to make room).
    void answeredAll(std::uint16_t mixerID, TimePoint when);
    // The latest levels of a held mixer whose request has left this copy
    // (none heard: an empty datagram); none for one never asked, or whose
    // request still waits (an answer nobody asked for confirms nothing).
    std::optional<Levels> takeAnswered(std::uint16_t mixerID);
    // Known to the session now (stored, or a peer's record), or given up.
    bool remove(std::uint16_t mixerID);
    bool contains(std::uint16_t mixerID) const;
    std::size_t size() const;

    // Queued a request for its versions at `when`.
    void asked(std::uint16_t mixerID, TimePoint when);
    // That request has left the socket.
    void requestLeft(std::uint16_t mixerID);
    // Up to `count` mixers heard again, not asked since `askedBefore`.
    std::vector<std::uint16_t> toAsk(TimePoint askedBefore, std::size_t count) const;
    // Those first heard at least `lifetime` before `now` are given up; answers how many.
    std::size_t dropExpired(TimePoint now, std::chrono::milliseconds lifetime);

private:
    struct Held {
        Levels levels;
        TimePoint firstHeard;
        std::optional<TimePoint> askedAt;
        bool requestLeft = false;
        bool heardAgain = false;
        std::list<std::uint16_t>::iterator inOrder;   // place in its order list
    };
    std::list<std::uint16_t>& orderOf(const Held& held) { return held.heardAgain ? heardAgain_ : heardOnce_; }
    // Whether `mixerID` was heard within the repeat window before `when`; notes this hearing.
    bool heardRecently(std::uint16_t mixerID, TimePoint when);
    // To the back of its order: that of the mixers heard again, once `again`.
    void moveToBack(Held& held, bool again);
    // Holds a mixer not held yet, first heard at `when`, making room for it; none are held at capacity 0.
    void hold(std::uint16_t mixerID, const Levels& levels, TimePoint when, bool again);
    // Makes room for one more when all places are taken.
    void makeRoom();
    void erase(std::unordered_map<std::uint16_t, Held>::iterator entry);

    const std::size_t capacity_;
    const std::chrono::milliseconds repeatWindow_;
    mutable std::mutex mutex_;   // guards what follows
    std::unordered_map<std::uint16_t, Held> held_;
    std::list<std::uint16_t> heardOnce_;    // heard longest ago first
    std::list<std::uint16_t> heardAgain_;   // heard longest ago first
    // The last hearing of every id, held or given up: one given up to make
    // room still counts as heard again when it comes back soon. In blocks of
    // ids made at the first hearing in each, so that a new filter (one per
    // fuzz input) costs no table of every id.
    using HeardBlock = std::array<TimePoint, 0x100>;
    std::array<std::unique_ptr<HeardBlock>, 0x100> lastHeard_;
    std::bitset<0x10000> everHeard_;
};

} // namespace kestrow
