/*
 * Two repeating timers on one serial queue, a broadcast one and a focused one, hand levels
 * requests to the sender given at construction. Public calls run their work on that queue and wait
 * for it; the private counterparts already run there and call one another directly. A start reads
 * the session snapshot to choose between polling for immediate answers and renewing a
 * subscription, and picks the period to match. Each broadcast tick repeats that check and restarts
 * both timers when the choice no longer fits the connected mixers.
 */
#include "network/HardwareHeartbeats.h"

#include "model/SessionSource.h"
#include "network/NetworkLog.h"

#include <algorithm>

namespace kestrow {

namespace {

// The test against it is a strict less-than, so 5.24 itself counts as supporting subscriptions.
constexpr Firmware subscriptionMinimumFirmware{5, 24};

} // namespace

HardwareHeartbeats::HardwareHeartbeats(const SessionSource& sessions, LevelsRequestSender send,
                                       HeartbeatPeriods periods)
    : sessions_(sessions), send_(std::move(send)), periods_(periods), queue_(QStringLiteral("kestrow.Heartbeat"))
{
}

HardwareHeartbeats::~HardwareHeartbeats()
{
    // Timers go on their own thread, so that no tick is cut short.
    runOnQueue([this] {
        // The destructor waits for this, so no tick can run once the fields it uses start to go.
        heartbeatTimer_.reset();
        focusedTimer_.reset();
    });
}

// Gives one answer for all mixers, because a broadcast request carries a single response type:
// connected mixers on 5.24 and 5.20 together give false. A mixer in another connection state has
// no say, whatever its firmware.
bool HardwareHeartbeats::allConnectedMixersSupportSubscription(const Session& session)
{
    bool anyConnected = false;
    for (const Mixer& mixer : session.mixers) {
        if (mixer.connection() != HardwareConnection::connected)
            continue;
        anyConnected = true;
        if (mixer.firmware.value_or(Firmware{}) < subscriptionMinimumFirmware)
            return false;
    }
    // With no mixer connected the answer is false, so the heartbeat polls at the broadcast period.
    return anyConnected;
}

bool HardwareHeartbeats::subscriptionSupported() const
{
    return allConnectedMixersSupportSubscription(*sessions_.sessionSnapshot());
}

std::chrono::milliseconds HardwareHeartbeats::focusedPeriod(std::size_t mixerCount, bool subscription,
                                                            const HeartbeatPeriods& periods)
{
    if (subscription)
        return periods.subscription;
    // With the default periods two mixers give 180 / 2 = 90 ms per tick; four give 45, raised to
    // 50, so their round takes 200 ms. The inner max keeps a count of zero from dividing by zero.
    const auto share = periods.focusedCycle / static_cast<std::int64_t>(std::max<std::size_t>(mixerCount, 1));
    return std::max(share, periods.focusedMinimum);
}

void HardwareHeartbeats::startHeartbeat(FirstRequest first)
{
    runOnQueue([this, first] { start(first); });
}

void HardwareHeartbeats::stopHeartbeat()
{
    runOnQueue([this] { stop(); });
}

void HardwareHeartbeats::startFocusedHeartbeat(std::optional<std::set<std::uint16_t>> mixerIDs)
{
    runOnQueue([this, &mixerIDs] { startFocused(std::move(mixerIDs)); });
}

void HardwareHeartbeats::stopFocusedHeartbeat()
{
    runOnQueue([this] { stopFocused(); });
}

void HardwareHeartbeats::forgetFocusedMixers()
{
    // Stopping and clearing are one job on the queue, so no tick or restart can come between them.
    runOnQueue([this] {
        stopFocused();
        focusedMixerIDs_.clear();
        focusedMixerIndex_ = 0;
    });
}

std::optional<LevelsRequestResponseType> HardwareHeartbeats::heartbeatType() const
{
    return heartbeatType_.load();
}

std::vector<std::uint16_t> HardwareHeartbeats::focusedMixerIDs() const
{
    std::vector<std::uint16_t> ids;
    runOnQueue([this, &ids] { ids = focusedMixerIDs_; });
    return ids;
}

// Returns only when the work is done; callers rely on this when they capture parameters or locals
// by reference.
void HardwareHeartbeats::runOnQueue(const std::function<void()>& work) const
{
    queue_.sync(work);
}

void HardwareHeartbeats::start(FirstRequest first)
{
    const bool subscription = subscriptionSupported();
    // broadcastTick compares against this record to notice that the mixers' support has changed.
    heartbeatType_ = subscription ? LevelsRequestResponseType::slowSubscription : LevelsRequestResponseType::immediate;
    // Replacing the timer destroys the earlier one, which then never fires again.
    heartbeatTimer_ = TickTimer::repeaticTimer(subscription ? periods_.subscription : periods_.broadcast,
                                               [this](TickTimer&) { broadcastTick(); }, queue_.context());
    heartbeatTimer_->start();
    if (subscription)
        qCInfo(networkLog) << "SUBSCRIBING";
    qCInfo(networkLog) << "Hardware heartbeat started";
    // Otherwise the first request waits a full period, 20 seconds by default when subscribing.
    if (first == FirstRequest::atOnce)
        askEveryMixer(subscription);
}

void HardwareHeartbeats::stop()
{
    if (heartbeatTimer_)
        heartbeatTimer_->suspend();
    qCInfo(networkLog) << "Hardware heartbeat stopped";
}

void HardwareHeartbeats::startFocused(std::optional<std::set<std::uint16_t>> mixerIDs)
{
    // The set drops duplicates and sorts the ids, so each mixer gets one turn per round. Without a
    // given list the current one is copied before it is assigned again below.
    const std::set<std::uint16_t> ids =
        mixerIDs ? std::move(*mixerIDs) : std::set<std::uint16_t>(focusedMixerIDs_.begin(), focusedMixerIDs_.end());
    if (ids.empty()) {
        stopFocused();
        return;
    }
    const bool subscription = subscriptionSupported();
    focusedMixerIDs_.assign(ids.begin(), ids.end());
    focusedMixerIndex_ = 0;
    const auto period = focusedPeriod(ids.size(), subscription, periods_);
    // The tick keeps the subscription choice made here for the life of this timer; a later change
    // reaches it through a restart, such as the one in broadcastTick.
    focusedTimer_ = TickTimer::repeaticTimer(
        period, [this, subscription](TickTimer&) { focusedTick(subscription); }, queue_.context());
    focusedTimer_->start();
    qCInfo(networkLog).noquote()
        << QStringLiteral("Focused hardware heartbeat started for %1 Mixers (each every %2 milliseconds)")
               .arg(ids.size())
               .arg(period.count());
}

void HardwareHeartbeats::stopFocused()
{
    if (focusedTimer_)
        focusedTimer_->suspend();
    qCInfo(networkLog) << "Focused hardware heartbeat stopped";
}

void HardwareHeartbeats::broadcastTick()
{
    const bool subscription = subscriptionSupported();
    const std::optional<LevelsRequestResponseType> type = heartbeatType_.load();
    const bool subscribed = type == LevelsRequestResponseType::slowSubscription;
    // Example: the heartbeat started with slowSubscription, then a mixer on 5.20 connects. Support
    // is now false while the record says subscribed, so both restart; start() updates the record,
    // and the next tick finds them equal.
    if (type && subscribed != subscription) {
        // Both heartbeats follow the new choice; this tick sends nothing.
        stop();
        stopFocused();
        start();
        // Passing no list keeps the current mixers but works out the period again: for three
        // mixers losing subscription it drops from 20 seconds to 60 ms.
        startFocused(std::nullopt);
        return;
    }
    askEveryMixer(subscription);
}

void HardwareHeartbeats::askEveryMixer(bool subscription)
{
    send_(allMixers, subscription ? LevelsRequestResponseType::slowSubscription : LevelsRequestResponseType::immediate);
}

void HardwareHeartbeats::focusedTick(bool subscription)
{
    if (focusedMixerIDs_.empty())
        return;
    // The index may stand one past the end after the last mixer's turn. Wrapping before the read
    // keeps it in range: three ids are asked at 0, 1, 2, then 0 again.
    if (focusedMixerIndex_ >= focusedMixerIDs_.size())
        focusedMixerIndex_ = 0;
    send_(focusedMixerIDs_[focusedMixerIndex_],
          subscription ? LevelsRequestResponseType::fastSubscription : LevelsRequestResponseType::immediate);
    ++focusedMixerIndex_;
}

} // namespace kestrow
