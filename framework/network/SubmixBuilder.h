#pragma once

#include "model/Submix.h"
#include "network/LevelsRequestType.h"
#include "network/RefusalLog.h"
#include "network/SubmixBuilderDelegate.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrow {

struct Session;

// Reads a submix back from a mixer: its channel assignments, then its levels,
// asking again until the submix's own hash equals the hash the mixer named,
// then hands it to the delegate and asks the mixer for its knob map again.
//
// What the network can make it ask is bounded: one read-back at a time per
// mixer (the map asked for at its end starts the next), and at most a few
// started per mixer per second; a map over that budget waits, and the mixer
// is asked for it again when the budget allows.
//
// A read-back that hears nothing for `expiry` is given up like one that never
// completes: its knob keeps its stored source, the mixer is asked for its map
// at once (which now goes through), and again after a back-off that doubles
// while the submix stays silent, so the read-back is tried again later.
//
// It has no timer: its owner calls checkDeadlines() on a clock of its own,
// so deadlines pass on a silent link too. An answer costs a few look-ups,
// however many read-backs wait. Not thread-safe: its owner feeds it from one
// thread at a time.
class SubmixBuilder {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Queues one levels request to a mixer; the builder's requests are all
    // answered at once.
    using RequestLevels = std::function<void(LevelsRequestType type, std::uint16_t mixerID)>;

    // Levels answers that leave the submix unfinished before the read-back is given up.
    static constexpr int maximumChannelAssignmentRequests = 10;
    static constexpr std::chrono::milliseconds defaultExpiry{5000};
    // Read-backs one mixer may start within a second.
    static constexpr int maximumReadBacksPerMixerPerSecond = 4;
    // The longest wait before a silent submix is asked for again.
    static constexpr std::chrono::seconds maximumBackOff{80};

    // The name a submix read back from knob `knob` (0-15) is given: "Submix 01" for the first.
    static QString readBackName(int knob);
    // Whether `name` is such a name, which no user gave.
    static bool isReadBackName(const QString& name);

    explicit SubmixBuilder(RequestLevels requestLevels, std::chrono::milliseconds expiry = defaultExpiry,
                           Clock clock = &std::chrono::steady_clock::now);

    void setDelegate(SubmixBuilderDelegate* delegate) { delegate_ = delegate; }

    // Starts reading submix `targetHash` from knob `onKnob` (0-15) of a mixer.
    // Answers whether the map naming it must wait: a read-back of that hash
    // or of another on this mixer is under way, or the mixer's budget is
    // spent; either way the mixer is asked for its map again later. False for
    // a hash that cannot be read now: 0x0000, 0xFFFF, or one given up on for
    // this knob.
    bool insertUnfinished(std::uint16_t targetHash, std::uint16_t mixerID, int onKnob);
    // The payload (datagram from byte 3) of a channel-map answer whose
    // associated slot is 1-16.
    // Its input channels are looked up in `session`.
    void receiveSubmixChannels(std::span<const std::uint8_t> payload, std::uint16_t mixerID, const Session& session);
    // The payload of a submix-levels answer.
    void receiveSubmixLevels(std::span<const std::uint8_t> payload, std::uint16_t mixerID);

    // Gives up read-backs that heard nothing for too long and asks for the
    // knob maps whose time has come.
    void checkDeadlines();

    std::size_t unfinishedCount() const { return unfinished_.size(); }
    // Whether checkDeadlines() has anything to look at.
    bool hasDeadlines() const { return !unfinished_.empty() || !givenUp_.empty() || !dueMaps_.empty(); }

private:
    struct UnfinishedSubmix {
        std::uint16_t targetHash;
        std::uint16_t mixerID;
        int knob;
        Submix submix;
        std::optional<std::uint16_t> oldHash;
        int timesRequested = 0;
        std::chrono::steady_clock::time_point lastHeard;
        // Other mixers whose knob maps name this hash; they are asked for
        // their maps again when this read-back ends.
        std::vector<std::uint16_t> waitingMixers;

        bool isComplete() const { return submix.hashValue() == targetHash; }
    };
    using TimePoint = std::chrono::steady_clock::time_point;
    struct GivenUp {
        std::uint16_t targetHash;
        TimePoint until;   // the knob's hash counts as unreadable until then
        std::chrono::milliseconds backOff;
    };
    // A knob of a mixer.
    using KnobKey = std::pair<std::uint16_t, int>;

    void expire(TimePoint now);
    bool withinBudget(std::uint16_t mixerID, TimePoint now);
    void erase(std::uint16_t mixerID);
    void askForMapAt(std::uint16_t mixerID, TimePoint when);
    UnfinishedSubmix* find(std::uint16_t mixerID, int knob);
    void finishBuild(UnfinishedSubmix record);
    void giveUp(UnfinishedSubmix record);
    void giveUpSilent(const UnfinishedSubmix& record, TimePoint now);
    void requestKnobMaps(const UnfinishedSubmix& record);

    const RequestLevels requestLevels_;
    const std::chrono::milliseconds expiry_;
    const Clock clock_;
    SubmixBuilderDelegate* delegate_ = nullptr;
    // Hashed, not ordered: a knob map looks both up for every submix it names.
    std::unordered_map<std::uint16_t, UnfinishedSubmix> unfinished_;  // by mixer: one read-back each
    std::unordered_map<std::uint16_t, std::uint16_t> readingHash_;    // target hash -> the mixer reading it
    std::map<KnobKey, GivenUp> givenUp_;
    std::map<std::uint16_t, std::vector<TimePoint>> starts_; // by mixer, within the last second
    std::map<std::uint16_t, TimePoint> dueMaps_;             // by mixer
    RefusalLog refusals_;
    RefusalLog starting_;   // the "Starting build process" lines
};

} // namespace kestrow
