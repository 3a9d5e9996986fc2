/*
 * Checks the order, the capacity limit and the numbering of a queue of integers, first on a single
 * thread, then with four producers and one consumer at work together. The concurrent test encodes
 * the producer in each value, so that the received list alone shows whether anything was lost,
 * repeated or reordered.
 */
#include "runtime/Queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kestrow {
namespace {

TEST(Queue, HandsValuesBackInArrivalOrder)
{
    Queue<int> queue;
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.dequeue(), std::nullopt);
    EXPECT_EQ(queue.count(), 0u);

    queue.enqueue(1);
    queue.enqueue(2);
    queue.enqueue(3);
    EXPECT_EQ(queue.count(), 3u);
    EXPECT_EQ(queue.dequeue(), 1);
    EXPECT_EQ(queue.dequeue(), 2);
    EXPECT_EQ(queue.dequeue(), 3);
    EXPECT_EQ(queue.dequeue(), std::nullopt);
    EXPECT_TRUE(queue.isEmpty());

    // A queue that has been drained must take values again, and keep doing so when it is emptied
    // after each one.
    queue.enqueue(4);
    EXPECT_EQ(queue.dequeue(), 4);
    queue.enqueue(5);
    EXPECT_FALSE(queue.isEmpty());
    EXPECT_EQ(queue.count(), 1u);
    EXPECT_EQ(queue.dequeue(), 5);
}

TEST(Queue, RefusesBeyondCapacityAndClears)
{
    Queue<int> queue(2);
    EXPECT_TRUE(queue.enqueue(1));
    EXPECT_TRUE(queue.enqueue(2));
    EXPECT_FALSE(queue.enqueue(3));
    // Clearing frees the places as well as dropping the values, so the full queue accepts again.
    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_TRUE(queue.enqueue(4));
    EXPECT_EQ(queue.dequeue(), 4);
}

// A producer tells whether its value has left: dequeued or cleared, never refused.
TEST(Queue, NumbersWhatItTakesAndCountsWhatLeft)
{
    Queue<int> queue(2);
    EXPECT_EQ(queue.enqueueNumbered(1), 1u);
    EXPECT_EQ(queue.enqueueNumbered(2), 2u);
    EXPECT_EQ(queue.enqueueNumbered(3), std::nullopt);
    EXPECT_EQ(queue.leftCount(), 0u);
    EXPECT_EQ(queue.dequeue(), 1);
    EXPECT_EQ(queue.leftCount(), 1u);
    EXPECT_TRUE(queue.enqueue(4));
    EXPECT_EQ(queue.enqueueNumbered(5), std::nullopt);
    // A refused value uses up no number, but a plain enqueue() does: 1 and 2 were numbered, 3 was
    // refused, and 4 silently took number 3. Clearing drops values 2 and 4, which raises the left
    // count from 1 to 3, and the next value gets number 4.
    queue.clear();
    EXPECT_EQ(queue.leftCount(), 3u);
    EXPECT_EQ(queue.enqueueNumbered(6), 4u);
}

// Several producers and one consumer: every value comes out exactly once and
// each producer's values keep their order.
TEST(Queue, SeveralProducersEachValueExactlyOnce)
{
    constexpr int producers = 4;
    constexpr int perProducer = 5000;
    Queue<int> queue;
    std::atomic<int> finished{0};
    std::vector<int> received;

    std::thread consumer([&] {
        while (true) {
            if (auto value = queue.dequeue()) {
                // An empty queue alone may just mean that the producers are slow. The finished
                // count is read before the second look at the queue: a value added after the
                // failed dequeue() but before the last producer finished makes isEmpty() false,
                // and the loop goes on.
                received.push_back(*value);
            } else if (finished.load() == producers && queue.isEmpty()) {
                return;
            }
        }
    });
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                queue.enqueue(p * perProducer + i);
            ++finished;
        });
    }
    for (auto& thread : threads)
        thread.join();
    consumer.join();

    ASSERT_EQ(received.size(), std::size_t(producers * perProducer));
    // Starts below every value, since producer 0 begins with 0.
    std::vector<int> last(producers, -1);
    for (int value : received) {
        // Undoes the encoding: producer 2 sends its value 7 as 2 * 5000 + 7 = 10007, and 10007 /
        // 5000 gives 2 again.
        const int producer = value / perProducer;
        EXPECT_GT(value, last[producer]);
        last[producer] = value;
    }
    // Sorting destroys the arrival order, so it comes after the order check. It brings equal
    // values together for adjacent_find.
    std::sort(received.begin(), received.end());
    EXPECT_EQ(std::adjacent_find(received.begin(), received.end()), received.end());
}

} // namespace
} // namespace kestrow
