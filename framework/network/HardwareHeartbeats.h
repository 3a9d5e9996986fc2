#pragma once

#include "model/SessionSource.h"
#include "network/LevelsRequestType.h"
#include "runtime/SerialQueue.h"
#include "runtime/TickTimer.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kestrow {

struct Session;

struct HeartbeatPeriods {
    // The broadcast heartbeat asking for immediate answers.
    std::chrono::milliseconds broadcast{1000};
    // Renewal of a subscription, broadcast (slow) or focused (fast).
    std::chrono::milliseconds subscription{20000};
    // One round over the focused mixers without subscription, split between
    // them, but never a period below focusedMinimum.
    std::chrono::milliseconds focusedCycle{180};
    std::chrono::milliseconds focusedMinimum{50};
};

// The two repeating levels requests that keep the mixers' data fresh: the
// broadcast heartbeat asks every mixer at once, the focused heartbeat asks the
// mixers that copies of the application have open, one per tick in turn.
//
// Both timers and every field live on the heartbeat queue (the type is only
// written there). Operations called from other threads run there and return
// when done; the queue itself never waits for another thread.
class HardwareHeartbeats {
public:
    // Queues one levels request for the mix levels of `toID`.
    using LevelsRequestSender = std::function<void(std::uint16_t toID, LevelsRequestResponseType)>;

    static constexpr std::uint16_t allMixers = 0xFFFF;

    // `send` is called on the heartbeat queue and must stay callable until
    // this object is destroyed; `sessions` (not owned) must outlive it too.
    HardwareHeartbeats(const SessionSource& sessions, LevelsRequestSender send, HeartbeatPeriods periods = {});
    ~HardwareHeartbeats();

    HardwareHeartbeats(const HardwareHeartbeats&) = delete;
    HardwareHeartbeats& operator=(const HardwareHeartbeats&) = delete;

    // True when at least one mixer is connected and every connected mixer runs
    // firmware 5.24 or newer (a mixer without a known version counts as 0.0).
    static bool allConnectedMixersSupportSubscription(const Session& session);
    static std::chrono::milliseconds focusedPeriod(std::size_t mixerCount, bool subscription,
                                                   const HeartbeatPeriods& periods);

    // When a start sends its first request: a copy that takes over from
    // another server asks at once, or the mixers the other one subscribed
    // would fall silent for a whole period.
    enum class FirstRequest { afterOnePeriod, atOnce };

    // (Re)starts the broadcast heartbeat.
    void startHeartbeat(FirstRequest first = FirstRequest::afterOnePeriod);
    void stopHeartbeat();
    // (Re)starts the focused heartbeat with the given mixers, or with the
    // current ones when none are given; an empty list stops it.
    void startFocusedHeartbeat(std::optional<std::set<std::uint16_t>> mixerIDs = std::nullopt);
    void stopFocusedHeartbeat();
    // Stops the focused heartbeat and empties its list, so that a later restart
    // without a list polls nothing.
    void forgetFocusedMixers();

    // How the broadcast heartbeat last asked: absent before its first start;
    // a stop keeps it. Read without waiting for the heartbeat queue, so the
    // connection watch's look every second does not wake it.
    std::optional<LevelsRequestResponseType> heartbeatType() const;
    std::vector<std::uint16_t> focusedMixerIDs() const;

private:
    void runOnQueue(const std::function<void()>& work) const;
    bool subscriptionSupported() const;
    void start(FirstRequest first = FirstRequest::afterOnePeriod);
    void stop();
    void startFocused(std::optional<std::set<std::uint16_t>> mixerIDs);
    void stopFocused();
    void broadcastTick();
    void askEveryMixer(bool subscription);
    void focusedTick(bool subscription);

    const SessionSource& sessions_;
    const LevelsRequestSender send_;
    const HeartbeatPeriods periods_;
    // Declared before the timers, which live on its thread, so it outlives them.
    mutable SerialQueue queue_;

    // Owned by queue_: read and written only on its thread.
    std::unique_ptr<TickTimer> heartbeatTimer_;
    // Written only on queue_; read from any thread.
    std::atomic<std::optional<LevelsRequestResponseType>> heartbeatType_;
    std::unique_ptr<TickTimer> focusedTimer_;
    std::vector<std::uint16_t> focusedMixerIDs_;
    std::size_t focusedMixerIndex_ = 0;
};

} // namespace kestrow
