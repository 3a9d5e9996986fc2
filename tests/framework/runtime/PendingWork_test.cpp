/*
 * Checks how delayed work is scheduled, replaced, dropped and cancelled under string identifiers.
 * A throttle keeps the first call made while an identifier is pending, a debounce keeps the last,
 * and both draw on the same identifiers within one PendingWork. The tests schedule with short
 * delays, let events run until something happens, then keep them running a little longer to catch
 * an action that should not have run.
 */
#include "runtime/PendingWork.h"

#include "runtime/ContextCalls.h"
#include "runtime/SerialQueue.h"

#include "support/WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Calls 2 and 3 arrive while call 1 is still pending and are dropped, not postponed. Once call 1
// has run, the identifier is free and call 4 is accepted.
TEST(PendingWork, ThrottleRunsTheFirstCallOnceThenFreesTheIdentifier)
{
    PendingWork work;
    std::vector<int> runs;
    for (int call = 1; call <= 3; ++call)
        work.throttle(50ms, "throttle-test", [&runs, call] { runs.push_back(call); });
    ASSERT_TRUE(test::waitFor([&] { return !runs.empty(); }));
    // Longer than the 50 ms delay, so a second or third call that had been kept would show up by
    // now.
    test::runEventsFor(100ms);
    EXPECT_EQ(runs, std::vector<int>{1});

    work.throttle(20ms, "throttle-test", [&runs] { runs.push_back(4); });
    ASSERT_TRUE(test::waitFor([&] { return runs.size() == 2; }));
    EXPECT_EQ(runs.back(), 4);
}

// Each call replaces the pending one, so of 1, 2 and 3 only 3 runs.
TEST(PendingWork, DebounceRunsOnlyTheLastCallOfABurst)
{
    PendingWork work;
    std::vector<int> runs;
    const auto lastCall = [&] {
        for (int call = 1; call <= 3; ++call)
            work.debounce(50ms, "debounce-test", [&runs, call] { runs.push_back(call); });
        return Clock::now();
    }();
    ASSERT_TRUE(test::waitFor([&] { return !runs.empty(); }));
    EXPECT_GE(Clock::now() - lastCall, 50ms);
    test::runEventsFor(100ms);
    EXPECT_EQ(runs, std::vector<int>{3});
}

TEST(PendingWork, PendingDebounceBlocksAThrottleOfTheSameIdentifier)
{
    PendingWork work;
    std::vector<QString> runs;
    work.debounce(50ms, "shared-id", [&] { runs.push_back("debounce"); });
    // With its shorter delay the throttle would run first if it were accepted. It is dropped
    // instead, because the debounce already holds the identifier.
    work.throttle(10ms, "shared-id", [&] { runs.push_back("throttle"); });
    ASSERT_TRUE(test::waitFor([&] { return !runs.empty(); }));
    test::runEventsFor(60ms);
    EXPECT_EQ(runs, std::vector<QString>{"debounce"});
}

TEST(PendingWork, AnItemIsPendingFromItsCallUntilItHasRun)
{
    using Schedule = void (PendingWork::*)(std::chrono::milliseconds, const QString&, std::function<void()>, QObject*);
    // Both methods have the same signature, so one loop covers them. A call through a member
    // pointer cannot use default arguments, which is why the context is passed as an explicit
    // nullptr.
    for (const Schedule schedule : {&PendingWork::throttle, &PendingWork::debounce}) {
        PendingWork work;
        std::atomic<bool> ran{false};
        EXPECT_FALSE(work.isPending("item"));
        (work.*schedule)(20ms, "item", [&] { ran = true; }, nullptr);
        EXPECT_TRUE(work.isPending("item"));
        EXPECT_FALSE(work.isPending("other"));
        ASSERT_TRUE(test::waitFor([&] { return ran.load(); }));
        EXPECT_FALSE(work.isPending("item"));
    }
}

TEST(PendingWork, CancelledItemNeverRunsAndTheNextThrottleSchedulesAnew)
{
    using Schedule = void (PendingWork::*)(std::chrono::milliseconds, const QString&, std::function<void()>, QObject*);
    for (const Schedule schedule : {&PendingWork::throttle, &PendingWork::debounce}) {
        PendingWork work;
        std::vector<int> runs;
        work.cancelThrottlingTimer("firmwareVersionRequest"); // nothing pending: nothing to do
        (work.*schedule)(10ms, "firmwareVersionRequest", [&runs] { runs.push_back(1); }, nullptr);
        work.cancelThrottlingTimer("firmwareVersionRequest");
        EXPECT_FALSE(work.isPending("firmwareVersionRequest"));

        // A throttle in both passes, because a throttle is what a leftover entry would block: it
        // runs only if the cancellation really freed the identifier.
        work.throttle(30ms, "firmwareVersionRequest", [&runs] { runs.push_back(2); });
        ASSERT_TRUE(test::waitFor([&] { return !runs.empty(); }));
        test::runEventsFor(40ms);
        EXPECT_EQ(runs, std::vector<int>{2});
    }
}

TEST(PendingWork, ThrottleFromAnotherThreadRunsOnTheGivenQueue)
{
    PendingWork work;
    SerialQueue queue("throttle-queue");
    std::atomic<bool> ran{false};
    std::atomic<bool> onQueue{false};
    std::thread caller([&] {
        work.throttle(10ms, "cross-thread", [&] {
            // The calling thread runs no event loop and may be gone before the delay is over, so
            // the action has to be carried by the queue whose context was passed.
            onQueue = queue.isCurrent();
            ran = true;
        }, queue.context());
    });
    caller.join();
    ASSERT_TRUE(test::waitFor([&] { return ran.load(); }));
    EXPECT_TRUE(onQueue.load());
}

// Identifiers are kept per PendingWork. If they were shared, the second throttle would be dropped
// and the count would stay at 1.
TEST(PendingWork, TwoOwnersNeverThrottleEachOther)
{
    PendingWork first;
    PendingWork second;
    std::vector<int> runs;
    first.throttle(10ms, "firmwareVersionRequest", [&] { runs.push_back(1); });
    second.throttle(10ms, "firmwareVersionRequest", [&] { runs.push_back(2); });
    ASSERT_TRUE(test::waitFor([&] { return runs.size() == 2; }));
}

TEST(PendingWork, NothingRunsOnceTheOwnerHasGone)
{
    // Declared outside the block so that it outlives the owner: an action that still ran would set
    // it and be noticed.
    std::atomic<bool> ran{false};
    {
        PendingWork work;
        work.debounce(10ms, "reset", [&] { ran = true; });
    }
    // A later timer on the same thread tells when the item has fallen due.
    std::atomic<bool> due{false};
    runAfter(QCoreApplication::instance(), 50ms, [&] { due = true; });
    ASSERT_TRUE(test::waitFor([&] { return due.load(); }));
    EXPECT_FALSE(ran.load());
}

} // namespace
} // namespace kestrow
