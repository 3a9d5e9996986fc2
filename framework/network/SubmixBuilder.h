#pragma once

#include "model/Submix.h"
#include "network/LevelsRequestType.h"
#include "network/SubmixBuilderDelegate.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kestrow {

struct Session;

// Reads a submix back from a mixer: its channel assignments, then its levels,
// asking again until the submix's own hash equals the hash the mixer named,
// then hands it to the delegate and asks the mixer for its knob map again.
// A read-back that hears nothing for `expiry` is forgotten, so a later knob
// map starts it afresh. Not thread-safe: its owner feeds it from one thread at
// a time.
class SubmixBuilder {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Queues one levels request to a mixer; the builder's requests are all
    // answered at once.
    using RequestLevels = std::function<void(LevelsRequestType type, std::uint16_t mixerID)>;

    // Levels answers that leave the submix unfinished before the read-back is given up.
    static constexpr int maximumChannelAssignmentRequests = 10;
    static constexpr std::chrono::milliseconds defaultExpiry{5000};

    explicit SubmixBuilder(RequestLevels requestLevels, std::chrono::milliseconds expiry = defaultExpiry,
                           Clock clock = &std::chrono::steady_clock::now);

    void setDelegate(SubmixBuilderDelegate* delegate) { delegate_ = delegate; }

    // Starts reading submix `targetHash` from knob `onKnob` (0-15) of a mixer.
    // Answers whether a read-back of that hash is under way, whose end asks
    // this mixer for its knob map again; false for a hash that cannot be read
    // now: 0x0000, 0xFFFF, or one just given up on for this knob.
    bool insertUnfinished(std::uint16_t targetHash, std::uint16_t mixerID, int onKnob);
    // The payload (datagram from byte 3) of a channel-map answer whose
    // associated slot is 1-16.
    // Its input channels are looked up in `session`.
    void receiveSubmixChannels(std::span<const std::uint8_t> payload, std::uint16_t mixerID, const Session& session);
    // The payload of a submix-levels answer.
    void receiveSubmixLevels(std::span<const std::uint8_t> payload, std::uint16_t mixerID);

    std::size_t unfinishedCount() const { return unfinished_.size(); }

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
    struct GivenUp {
        std::uint16_t targetHash;
        std::uint16_t mixerID;
        int knob;
        std::chrono::steady_clock::time_point when;
    };

    void forgetExpired();
    UnfinishedSubmix* find(std::uint16_t mixerID, int knob);
    void finishBuild(UnfinishedSubmix record);
    void giveUp(UnfinishedSubmix record);
    void requestKnobMaps(const UnfinishedSubmix& record);

    const RequestLevels requestLevels_;
    const std::chrono::milliseconds expiry_;
    const Clock clock_;
    SubmixBuilderDelegate* delegate_ = nullptr;
    std::vector<UnfinishedSubmix> unfinished_; // at most one per target hash
    std::vector<GivenUp> givenUp_;
};

} // namespace kestrow
