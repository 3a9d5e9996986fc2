/*
 * Runs HardwareHeartbeats with short periods and inspects the levels requests it hands to its
 * sender. One heartbeat addresses 0xFFFF, the focused one visits a set of mixer ids in turn, and
 * the session read from the source decides whether they ask for immediate answers or for
 * subscriptions. Requests arrive on another thread, so the recorder locks, stamps the time and
 * hands out copies, and the tests mostly wait on counts instead of assuming exact timing.
 */
#include "network/HardwareHeartbeats.h"

#include "model/Session.h"
#include "support/InMemorySessionSource.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Response = LevelsRequestResponseType;

Mixer mixer(std::uint16_t id, std::optional<Firmware> firmware,
            HardwareConnection connection = HardwareConnection::connected)
{
    Mixer result(QStringLiteral("Mixer"), MixerType::KestrowMixer, id);
    result.firmware = firmware;
    result.setConnection(connection);
    return result;
}

Session sessionWith(std::vector<Mixer> mixers)
{
    Session session;
    session.mixers = std::move(mixers);
    return session;
}

struct Request {
    std::uint16_t toID;
    Response response;
    Clock::time_point at;
};

// Records what the heartbeats ask for; they call it on their own queue.
class Requests {
public:
    // The returned callback holds this, so the recorder must outlive the heartbeats object that
    // was given it.
    HardwareHeartbeats::LevelsRequestSender sender()
    {
        return [this](std::uint16_t toID, Response response) {
            std::lock_guard lock(mutex_);
            requests_.push_back({toID, response, Clock::now()});
        };
    }
    // Copies the list under the lock, so a caller can walk it while more requests arrive. Two
    // calls may differ in length, so iterators must come from one kept snapshot.
    std::vector<Request> all() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t count() const { return all().size(); }
    bool waitForCount(std::size_t n) const
    {
        return test::waitFor([&] { return count() >= n; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_; // guarded by mutex_
};

// Disconnected mixers are ignored, but at least one connected mixer has to remain, and a connected
// one with unknown firmware counts as too old. The major version decides first: 6.0 passes
// although its minor is below 24.
TEST(HardwareHeartbeats, SubscriptionNeedsEveryConnectedMixerAt5_24)
{
    const auto disconnected = HardwareConnection::disconnected;
    struct Case {
        const char* name;
        std::vector<Mixer> mixers;
        bool expected;
    } cases[] = {
        {"no mixer", {}, false},
        {"one at 5.24", {mixer(1, Firmware{5, 24})}, true},
        {"5.24 and 6.0", {mixer(1, Firmware{5, 24}), mixer(2, Firmware{6, 0})}, true},
        {"one at 5.23 among newer", {mixer(1, Firmware{5, 30}), mixer(2, Firmware{5, 23})}, false},
        {"one without firmware", {mixer(1, Firmware{5, 30}), mixer(2, std::nullopt)}, false},
        {"an old one disconnected", {mixer(1, Firmware{5, 24}), mixer(2, Firmware{4, 0}, disconnected)}, true},
        {"only disconnected ones", {mixer(1, Firmware{5, 30}, disconnected)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HardwareHeartbeats::allConnectedMixersSupportSubscription(sessionWith(c.mixers)), c.expected)
            << c.name;
}

TEST(HardwareHeartbeats, FocusedPeriodSplitsTheCycleButNotBelowTheMinimum)
{
    // Without subscription the 180 ms cycle is shared out: 180 / 3 = 60 ms, while 180 / 4 = 45 ms
    // is raised to the 50 ms minimum. With subscription the mixer count plays no part, so three
    // mixers still get 20000 ms.
    const HeartbeatPeriods periods;
    struct Case {
        std::size_t mixers;
        bool subscription;
        std::chrono::milliseconds expected;
    } cases[] = {
        {1, false, 180ms}, {2, false, 90ms}, {3, false, 60ms}, {4, false, 50ms}, {5, false, 50ms},
        {3, true, 20000ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HardwareHeartbeats::focusedPeriod(c.mixers, c.subscription, periods), c.expected)
            << c.mixers << " mixers, subscription " << c.subscription;
}

class HardwareHeartbeatsTest : public ::testing::Test {
protected:
    std::unique_ptr<HardwareHeartbeats> make(HeartbeatPeriods periods)
    {
        return std::make_unique<HardwareHeartbeats>(source, requests.sender(), periods);
    }

    // Both members outlive the heartbeats object a test holds locally, which matters because its
    // queue calls into requests until it is stopped or destroyed.
    test::InMemorySessionSource source;
    Requests requests;
};

TEST_F(HardwareHeartbeatsTest, BroadcastAsksEveryMixerForImmediateAnswersOnePeriodAfterStart)
{
    auto heartbeats = make({.broadcast = 60ms});
    EXPECT_FALSE(heartbeats->heartbeatType());
    const auto started = Clock::now();
    heartbeats->startHeartbeat();
    ASSERT_TRUE(requests.waitForCount(3));
    heartbeats->stopHeartbeat();

    const auto sent = requests.all();
    // 45 ms leaves slack below the 60 ms period but still rules out a request sent straight from
    // startHeartbeat.
    EXPECT_GE(sent.front().at - started, 45ms) << "the first request left at once";
    for (const Request& request : sent) {
        EXPECT_EQ(request.toID, 0xFFFF);
        EXPECT_EQ(request.response, Response::immediate);
    }
    const std::size_t afterStop = requests.count();
    test::runEventsFor(200ms);
    EXPECT_EQ(requests.count(), afterStop);
    EXPECT_EQ(heartbeats->heartbeatType(), Response::immediate) << "a stop keeps the type";
}

TEST_F(HardwareHeartbeatsTest, SubscribesWhenEveryConnectedMixerIsNewEnough)
{
    // The disconnected 4.0 mixer does not block the subscription. With the broadcast period at 5
    // s, requests soon after the start point to the 30 ms subscription period.
    source.setSession(sessionWith({mixer(1, Firmware{5, 24}), mixer(2, Firmware{4, 0}, HardwareConnection::disconnected)}));
    auto heartbeats = make({.broadcast = 5000ms, .subscription = 30ms});
    test::LogCapture log("kestrow.network");
    heartbeats->startHeartbeat();
    EXPECT_EQ(log.count(QStringLiteral("SUBSCRIBING")), 1);
    EXPECT_EQ(heartbeats->heartbeatType(), Response::slowSubscription);
    ASSERT_TRUE(requests.waitForCount(2));
    for (const Request& request : requests.all()) {
        EXPECT_EQ(request.toID, 0xFFFF);
        EXPECT_EQ(request.response, Response::slowSubscription);
    }
}

// A flip of the choice restarts both heartbeats in the tick that sees it,
// which sends nothing: the first request under the new choice leaves a whole
// new period after the restart.
TEST_F(HardwareHeartbeatsTest, ChangedChoiceRestartsBothHeartbeatsWithoutSendingInThatTick)
{
    // The broadcast period goes from 20 ms before the change to 250 ms after it, so the gap across
    // the switch shows which one the restart used.
    auto heartbeats = make({.broadcast = 20ms, .subscription = 250ms, .focusedCycle = 20ms, .focusedMinimum = 5ms});
    heartbeats->startHeartbeat();
    heartbeats->startFocusedHeartbeat(std::set<std::uint16_t>{7});
    // Two broadcasts must be on record before the session changes, or there might be no immediate
    // request to measure the gap from.
    ASSERT_TRUE(test::waitFor([&] {
        const auto sent = requests.all();
        return std::count_if(sent.begin(), sent.end(), [](const Request& r) { return r.toID == 0xFFFF; }) >= 2;
    }));

    // Only the source changes; no method is called on heartbeats, so a running tick has to notice
    // the newly eligible mixer.
    source.setSession(sessionWith({mixer(7, Firmware{5, 30})}));
    ASSERT_TRUE(test::waitFor([&] {
        const auto sent = requests.all();
        return std::any_of(sent.begin(), sent.end(),
                           [](const Request& r) { return r.response == Response::slowSubscription; });
    }));
    EXPECT_EQ(heartbeats->heartbeatType(), Response::slowSubscription);

    const auto sent = requests.all();
    const auto firstSlow = std::find_if(sent.begin(), sent.end(),
                                        [](const Request& r) { return r.response == Response::slowSubscription; });
    // Searches backwards from just before firstSlow for the last immediate broadcast. Focused
    // requests to 7 are passed over, as they run on a timer of their own.
    auto lastImmediate = std::find_if(std::make_reverse_iterator(firstSlow), sent.rend(), [](const Request& r) {
        return r.toID == 0xFFFF && r.response == Response::immediate;
    });
    ASSERT_NE(lastImmediate, sent.rend());
    // A gap near 20 ms would mean that the tick which saw the change had sent the new request
    // itself; 200 ms leaves 50 ms of slack under the new period.
    EXPECT_GE(firstSlow->at - lastImmediate->at, 200ms);
    // The focused heartbeat came back with the same mixer, now subscribing fast.
    EXPECT_EQ(heartbeats->focusedMixerIDs(), std::vector<std::uint16_t>{7});
    for (auto it = firstSlow; it != sent.end(); ++it) {
        if (it->toID == 7) {
            EXPECT_EQ(it->response, Response::fastSubscription);
        }
    }
}

TEST_F(HardwareHeartbeatsTest, FocusedVisitsItsMixersInTurnAndRestartsFromTheFirst)
{
    // Three mixers share 36 ms, so a request is due every 12 ms. The ids are given as 12, 7, 9,
    // but std::set sorts them, hence the visiting order 7, 9, 12.
    auto heartbeats = make({.focusedCycle = 36ms, .focusedMinimum = 5ms});
    heartbeats->startFocusedHeartbeat(std::set<std::uint16_t>{12, 7, 9});
    // Seven requests are two full rounds plus mixer 7, so carrying on would ask 9 next, whereas a
    // restart asks 7 again.
    ASSERT_TRUE(requests.waitForCount(7));
    heartbeats->startFocusedHeartbeat();
    const std::size_t atRestart = requests.count();
    ASSERT_TRUE(requests.waitForCount(atRestart + 1));
    heartbeats->stopFocusedHeartbeat();

    const auto sent = requests.all();
    const std::uint16_t order[] = {7, 9, 12};
    for (std::size_t i = 0; i < atRestart; ++i) {
        EXPECT_EQ(sent[i].toID, order[i % 3]) << "request " << i;
        EXPECT_EQ(sent[i].response, Response::immediate);
    }
    EXPECT_EQ(sent[atRestart].toID, 7) << "a restart begins with the first mixer";
}

TEST_F(HardwareHeartbeatsTest, EmptyListStopsTheFocusedHeartbeat)
{
    auto heartbeats = make({.focusedCycle = 10ms, .focusedMinimum = 5ms});
    heartbeats->startFocusedHeartbeat(std::set<std::uint16_t>{3});
    ASSERT_TRUE(requests.waitForCount(1));

    heartbeats->startFocusedHeartbeat(std::set<std::uint16_t>{});
    std::size_t stoppedAt = requests.count();
    test::runEventsFor(100ms);
    EXPECT_EQ(requests.count(), stoppedAt);

    // A restart without a list takes the current one, kept by the stop ...
    heartbeats->startFocusedHeartbeat();
    ASSERT_TRUE(requests.waitForCount(stoppedAt + 1));

    // ... and after forgetting there is none.
    heartbeats->forgetFocusedMixers();
    EXPECT_TRUE(heartbeats->focusedMixerIDs().empty());
    heartbeats->startFocusedHeartbeat();
    stoppedAt = requests.count();
    test::runEventsFor(100ms);
    EXPECT_EQ(requests.count(), stoppedAt);
}

TEST_F(HardwareHeartbeatsTest, RestartReplacesTheTimer)
{
    auto heartbeats = make({.broadcast = 50ms});
    for (int i = 0; i < 5; ++i)
        heartbeats->startHeartbeat();
    test::runEventsFor(500ms);
    heartbeats->stopHeartbeat();
    // One timer sends about ten in that time; five live timers would send fifty.
    EXPECT_LE(requests.count(), 12u);
}

// The type is told while a request is held up on its way to the send queue,
// so whoever asks (the connection watch, every second) never waits for a tick.
TEST_F(HardwareHeartbeatsTest, TypeIsToldWhileARequestIsHeldUp)
{
    std::promise<void> entered;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Only the first call blocks. Later ones return at once, as a second set_value on the same
    // promise would throw.
    std::atomic<bool> first{true};
    // The lambda captures the locals above by reference; they are declared first so that they are
    // destroyed after heartbeats.
    HardwareHeartbeats heartbeats(source, [&](std::uint16_t, Response) {
        if (!first.exchange(false))
            return;
        entered.set_value();
        released.wait();
    }, {.broadcast = 20ms});
    heartbeats.startHeartbeat();
    ASSERT_EQ(entered.get_future().wait_for(2s), std::future_status::ready);

    // Asked from another thread with a time limit, so a heartbeatType that waits for the tick is
    // noticed instead of hanging the test.
    auto type = std::async(std::launch::async, [&] { return heartbeats.heartbeatType(); });
    const bool told = type.wait_for(1s) == std::future_status::ready;
    // Released before the result is read: if the type did wait for the request, type.get() would
    // otherwise never return.
    release.set_value();
    EXPECT_TRUE(told) << "the type waited for the held-up request";
    EXPECT_EQ(type.get(), Response::immediate);
    heartbeats.stopHeartbeat();
}

TEST_F(HardwareHeartbeatsTest, FocusedUsesFastSubscriptionWhenEveryMixerIsNewEnough)
{
    source.setSession(sessionWith({mixer(4, Firmware{6, 1})}));
    // The broadcast heartbeat is not started here, so each recorded request is a focused one, sent
    // at the subscription period.
    auto heartbeats = make({.subscription = 30ms});
    heartbeats->startFocusedHeartbeat(std::set<std::uint16_t>{4});
    ASSERT_TRUE(requests.waitForCount(2));
    for (const Request& request : requests.all()) {
        EXPECT_EQ(request.toID, 4);
        EXPECT_EQ(request.response, Response::fastSubscription);
    }
}

} // namespace
} // namespace kestrow
