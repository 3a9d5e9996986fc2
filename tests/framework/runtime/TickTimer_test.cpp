#include "runtime/TickTimer.h"

#include "runtime/SerialQueue.h"

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using Clock = TickTimer::Clock;

TEST(TickTimer, IsCreatedStoppedAndReleasedCleanlyUnstarted)
{
    int ticks = 0;
    {
        TickTimer timer(10ms, true, [&](TickTimer&) { ++ticks; });
        EXPECT_FALSE(timer.isRunning());
        EXPECT_TRUE(timer.repeats());
        test::runEventsFor(60ms);
    }
    test::runEventsFor(30ms);
    EXPECT_EQ(ticks, 0);
}

// Ticks never come sooner than one interval after the previous tick began,
// however the thread is loaded; the upper side is not checked.
TEST(TickTimer, RepeatingTicksKeepAtLeastTheirInterval)
{
    // The timer reads the clock for the next tick before its handler runs, so
    // the handler's own readings bound that moment: after the end of the tick
    // before, before the start of its own.
    struct Tick {
        Clock::time_point began;
        Clock::time_point ended;
    };
    std::vector<Tick> ticks;
    auto timer = TickTimer::repeaticTimer(20ms, [&](TickTimer&) {
        Tick tick{Clock::now(), {}};
        if (ticks.size() % 3 == 2)
            std::this_thread::sleep_for(15ms); // a busy main thread now and then
        tick.ended = Clock::now();
        ticks.push_back(tick);
    });
    timer->start();
    ASSERT_TRUE(test::waitFor([&] { return ticks.size() >= 12; }));
    timer->suspend();
    for (std::size_t i = 2; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i].began - ticks[i - 2].ended, 20ms) << "tick " << i;
}

TEST(TickTimer, StartAndSuspendAreIdempotentAndResumable)
{
    std::atomic<int> ticks{0};
    auto timer = TickTimer::repeaticTimer(10ms, [&](TickTimer&) { ++ticks; });
    timer->suspend(); // stopped: nothing to do
    EXPECT_FALSE(timer->isRunning());
    timer->start();
    timer->start();
    EXPECT_TRUE(timer->isRunning());
    ASSERT_TRUE(test::waitFor([&] { return ticks.load() >= 2; }));

    timer->suspend();
    EXPECT_FALSE(timer->isRunning());
    test::runEventsFor(20ms); // a tick already posted may still land
    const int afterSuspend = ticks.load();
    test::runEventsFor(60ms);
    EXPECT_EQ(ticks.load(), afterSuspend);

    timer->start();
    ASSERT_TRUE(test::waitFor([&] { return ticks.load() > afterSuspend; }));
}

// The first deadline counts from construction, like the hardware link expects:
// a scheduler started long after it was made sends its first packet at once.
TEST(TickTimer, StartedAfterItsFirstDeadlineTicksAtOnce)
{
    const auto made = Clock::now();
    std::atomic<bool> ticked{false};
    Clock::time_point tickedAt;
    TickTimer timer(200ms, true, [&](TickTimer&) {
        if (!ticked) {
            tickedAt = Clock::now();
            ticked = true;
        }
    });
    ASSERT_TRUE(test::waitFor([&] { return Clock::now() - made > 250ms; }));
    const auto started = Clock::now();
    timer.start();
    ASSERT_TRUE(test::waitFor([&] { return ticked.load(); }));
    EXPECT_LT(tickedAt - started, 150ms);
}

TEST(TickTimer, FiredOneShotRunsNowAndNeverTicks)
{
    int calls = 0;
    TickTimer timer(10ms, false, [&](TickTimer&) { ++calls; });
    timer.fire();
    EXPECT_EQ(calls, 1);
    timer.start();
    test::runEventsFor(60ms);
    EXPECT_EQ(calls, 1);
}

TEST(TickTimer, OneShotTicksOnce)
{
    int calls = 0;
    TickTimer timer(10ms, false, [&](TickTimer&) { ++calls; });
    timer.start();
    ASSERT_TRUE(test::waitFor([&] { return calls == 1; }));
    test::runEventsFor(60ms);
    EXPECT_EQ(calls, 1);
}

TEST(TickTimer, FireOnARepeatingTimerKeepsItsSchedule)
{
    std::atomic<int> calls{0};
    auto timer = TickTimer::repeaticTimer(20ms, [&](TickTimer&) { ++calls; });
    timer->start();
    timer->fire();
    EXPECT_EQ(calls.load(), 1);
    ASSERT_TRUE(test::waitFor([&] { return calls.load() >= 3; }));
}

TEST(TickTimer, RescheduledHandlerTakesOver)
{
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    auto timer = TickTimer::repeaticTimer(10ms, [&](TickTimer& self) {
        ++first;
        self.rescheduleHandler([&](TickTimer&) { ++second; });
    });
    timer->start();
    ASSERT_TRUE(test::waitFor([&] { return second.load() >= 2; }));
    EXPECT_EQ(first.load(), 1);
}

// A timer made with a long interval, rescheduled short, ticks a short interval
// after the call and keeps that spacing.
TEST(TickTimer, RescheduleRepeatingMovesTheNextTickAndThePeriod)
{
    std::vector<Clock::time_point> ticks;
    auto timer = TickTimer::repeaticTimer(1h, [&](TickTimer&) { ticks.push_back(Clock::now()); });
    timer->start();
    test::runEventsFor(20ms);
    const auto rescheduled = Clock::now();
    timer->rescheduleRepeating(20ms);
    ASSERT_TRUE(test::waitFor([&] { return ticks.size() >= 3; }));
    timer->suspend();
    EXPECT_GE(ticks[0] - rescheduled, 20ms);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] - ticks[i - 1], 20ms) << "tick " << i;
}

TEST(TickTimer, RescheduleRepeatingLeavesAOneShotAlone)
{
    int calls = 0;
    TickTimer timer(1h, false, [&](TickTimer&) { ++calls; });
    timer.start();
    timer.rescheduleRepeating(5ms);
    test::runEventsFor(60ms);
    EXPECT_EQ(calls, 0);
}

TEST(TickTimer, RunsOnItsQueueAndIsDrivenFromOtherThreads)
{
    SerialQueue queue("kestrow.Heartbeat");
    std::atomic<int> ticks{0};
    std::atomic<bool> allOnQueue{true};
    auto timer = TickTimer::repeaticTimer(10ms, [&](TickTimer&) {
        if (!queue.isCurrent())
            allOnQueue = false;
        ++ticks;
    }, queue.context());

    std::thread starter([&] { timer->start(); });
    starter.join();
    ASSERT_TRUE(test::waitFor([&] { return ticks.load() >= 3; }));
    std::thread stopper([&] { timer->suspend(); });
    stopper.join();
    EXPECT_TRUE(allOnQueue.load());
    timer.reset(); // destroyed from the main thread while it lives on the queue
}

TEST(TickTimer, MayBeDestroyedFromItsOwnHandler)
{
    int ticks = 0;
    std::unique_ptr<TickTimer> timer = TickTimer::repeaticTimer(5ms, [&](TickTimer&) {
        ++ticks;
        timer.reset();
    });
    timer->start();
    ASSERT_TRUE(test::waitFor([&] { return timer == nullptr; }));
    test::runEventsFor(30ms);
    EXPECT_EQ(ticks, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace kestrow
