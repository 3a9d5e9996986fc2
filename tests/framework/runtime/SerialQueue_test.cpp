/*
 * Checks a queue that runs its items one after another on a thread of its own. The tests hand it
 * work to run at once, to wait for, or to run after a delay, and record from inside the items
 * where and when they ran. The last test destroys a queue that still holds work.
 */
#include "runtime/SerialQueue.h"

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace kestrow {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsItemsInOrderOnItsNamedThread)
{
    SerialQueue queue("kestrow.TestQueue");
    std::mutex mutex;
    std::vector<int> order;
    std::vector<QString> threadNames;
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threadNames.push_back(QThread::currentThread()->objectName());
        });
    }
    // Serves as a barrier: the queue runs items in order, so this empty one is reached only after
    // the fifty before it.
    queue.sync([] {});
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threadNames.front(), "kestrow.TestQueue");
    EXPECT_EQ(queue.label(), "kestrow.TestQueue");
}

TEST(SerialQueue, SyncWaitsAndRunsInlineFromItsOwnThread)
{
    SerialQueue queue("sync");
    int value = 0;
    queue.sync([&] { value = 1; });
    EXPECT_EQ(value, 1);

    bool nestedRan = false;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        queue.sync([&] { nestedRan = true; }); // would deadlock if it waited
    });
    EXPECT_TRUE(nestedRan);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, AsyncAfterRunsLaterOnTheQueue)
{
    SerialQueue queue("after");
    std::atomic<bool> ran{false};
    std::atomic<bool> onQueue{false};
    // Read before the item is scheduled, so the measured time covers the whole delay.
    const auto started = std::chrono::steady_clock::now();
    std::atomic<std::chrono::steady_clock::duration::rep> elapsed{0};
    queue.asyncAfter(50ms, [&] {
        onQueue = queue.isCurrent();
        elapsed = (std::chrono::steady_clock::now() - started).count();
        // Set last, because the test reads the other two values as soon as it sees this one.
        ran = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return ran.load(); }));
    EXPECT_TRUE(onQueue.load());
    EXPECT_GE(std::chrono::steady_clock::duration(elapsed.load()), 50ms);
}

TEST(SerialQueue, DestructionDiscardsWorkNotYetRun)
{
    auto counter = std::make_shared<std::atomic<int>>(0);
    {
        SerialQueue queue("discard");
        queue.async([] { QThread::msleep(20); });
        for (int i = 0; i < 100; ++i)
            queue.asyncAfter(10s, [counter] { ++*counter; });
    }
    EXPECT_EQ(counter->load(), 0);
    EXPECT_EQ(counter.use_count(), 1); // the discarded items released what they held
}

} // namespace
} // namespace kestrow
