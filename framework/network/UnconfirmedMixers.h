#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrow {

// Mixers heard by ids the session does not hold, kept apart from the session
// until each answers a request this copy sent to its own id: until then it
// may be a forged id. Each keeps the bytes of its latest levels answer, decoded
// only once it answers, so a forged id costs a copy of its datagram and a
// look-up.
//
// An id talks while each hearing follows the one before within `repeatWindow`:
// a real mixer answers every heartbeat and talks on, while a forger's ever-new
// ids fall silent after a hearing or two. At most `capacity` are held; a
// newcomer takes the place of one silent for longest, else of the one that has
// talked the shortest, so ever-new ids churn among themselves and a mixer that
// talks on keeps its place, and is asked first, whatever a forger sends.
// Thread-safe (the decoder writes it; tests and diagnostics read it).
class UnconfirmedMixers {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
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
    // Answered a request this copy sent to every mixer at `when`: heard, with
    // or without its levels (it may have been given up to make room).
    void answeredAll(std::uint16_t mixerID, TimePoint when);
    // The latest levels of a held mixer whose request has left this copy
    // (none heard: an empty datagram); none for one never asked, or whose
    // request still waits (an answer nobody asked for confirms nothing).
    std::optional<Levels> takeAnswered(std::uint16_t mixerID);
    // The latest levels of a held mixer that has talked for at least `span`,
    // taken out; none for any other.
    std::optional<Levels> takeTalker(std::uint16_t mixerID, Duration span);
    // Known to the session now (stored, or a peer's record), or given up.
    bool remove(std::uint16_t mixerID);
    bool contains(std::uint16_t mixerID) const;
    std::size_t size() const;

    // Queued a request for its versions at `when`.
    void asked(std::uint16_t mixerID, TimePoint when);
    // That request has left the socket.
    void requestLeft(std::uint16_t mixerID);
    // Up to `count` mixers still talking at `now` that have talked for at
    // least `span`, not asked since `askedBefore`: those never asked first,
    // each group those that have talked longest first. A mixer talks on and a
    // forger's ever-new ids stop, so a mixer plugged in comes first once it
    // has talked longer than they each do, however many of them wait.
    std::vector<std::uint16_t> toAsk(TimePoint now, TimePoint askedBefore, Duration span, std::size_t count) const;
    // Those silent for at least `lifetime` before `now` are given up; answers how many.
    std::size_t dropSilent(TimePoint now, std::chrono::milliseconds lifetime);

private:
    // The hearings of one id, held or not: its last, and the first of its talk.
    struct Hearing {
        TimePoint last;
        TimePoint talkingSince;
    };
    using TalkOrder = std::set<std::pair<TimePoint, std::uint16_t>>;   // longest talker first
    struct Held {
        Levels levels;
        std::optional<TimePoint> askedAt;
        bool requestLeft = false;
        std::list<std::uint16_t>::iterator bySilence;
        TalkOrder::iterator byTalk;
    };
    // Notes a hearing of `mixerID` at `when`, and holds it, making room, when it is not held yet.
    Held* heard(std::uint16_t mixerID, TimePoint when);
    // Makes room for one more when all places are taken.
    void makeRoom(TimePoint now);
    // The hearings of an id, made at its first; the const one only for an id heard.
    Hearing& hearingOf(std::uint16_t mixerID);
    const Hearing& hearingOf(std::uint16_t mixerID) const;
    bool talking(std::uint16_t mixerID, TimePoint now) const;
    Duration talkSpan(std::uint16_t mixerID) const;
    std::optional<Levels> take(std::unordered_map<std::uint16_t, Held>::iterator entry);
    void erase(std::unordered_map<std::uint16_t, Held>::iterator entry);

    const std::size_t capacity_;
    const std::chrono::milliseconds repeatWindow_;
    mutable std::mutex mutex_;   // guards what follows
    std::unordered_map<std::uint16_t, Held> held_;
    std::list<std::uint16_t> bySilence_;   // heard longest ago first
    TalkOrder byTalk_;
    // Every id, held or given up: one given up to make room talks on when it
    // comes back soon. In blocks of ids made at the first hearing in each, so
    // that a new set (one per fuzz input) costs no table of every id.
    using HearingBlock = std::array<Hearing, 0x100>;
    std::array<std::unique_ptr<HearingBlock>, 0x100> hearings_;
    std::bitset<0x10000> everHeard_;
};

} // namespace kestrow
