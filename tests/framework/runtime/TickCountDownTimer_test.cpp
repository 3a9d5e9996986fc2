/*
 * Checks a timer that reports the remaining count on each tick and stops itself when the count is
 * used up. The tests let events run on the main thread and compare the reported numbers, both for
 * a timer that is started again and for one destroyed from its own handler.
 */
#include "runtime/TickCountDownTimer.h"

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrow {
namespace {

using namespace std::chrono_literals;

// The tick after the last count suspends the timer: a reCountDown() alone then
// reports nothing until start().
TEST(TickCountDownTimer, CountsDownThenSuspendsUntilStartedAgain)
{
    struct Case {
        std::int64_t times;
        std::vector<std::int64_t> reported;
    };
    // A count of 3 reports what is left after each tick, so 2, 1 and 0; a count of 0 reports
    // nothing.
    const Case cases[] = {{3, {2, 1, 0}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times);
        std::vector<std::int64_t> reported;
        TickCountDownTimer timer(10ms, c.times, [&](TickCountDownTimer&, std::int64_t left) { reported.push_back(left); });
        test::runEventsFor(30ms);
        EXPECT_TRUE(reported.empty()); // created stopped

        timer.start();
        // For the count of 0 this holds at once, so the longer run of events that follows is what
        // would reveal an unwanted report.
        ASSERT_TRUE(test::waitFor([&] { return reported.size() >= c.reported.size(); }));
        test::runEventsFor(150ms);
        EXPECT_EQ(reported, c.reported);

        timer.reCountDown();
        test::runEventsFor(60ms);
        EXPECT_EQ(reported, c.reported);

        timer.start();
        std::vector<std::int64_t> twice = c.reported;
        // The count starts over in full: 3 gives 2, 1, 0, 2, 1, 0.
        twice.insert(twice.end(), c.reported.begin(), c.reported.end());
        ASSERT_TRUE(test::waitFor([&] { return reported.size() >= twice.size(); }));
        test::runEventsFor(60ms);
        EXPECT_EQ(reported, twice);
    }
}

TEST(TickCountDownTimer, MayBeDestroyedFromItsOwnHandler)
{
    std::vector<std::int64_t> reported;
    std::unique_ptr<TickCountDownTimer> timer;
    timer = std::make_unique<TickCountDownTimer>(5ms, 3, [&](TickCountDownTimer&, std::int64_t left) {
        reported.push_back(left);
        // Destroys the timer while its handler is still running, so only the first report, 2, is
        // ever made.
        timer.reset();
    });
    timer->start();
    ASSERT_TRUE(test::waitFor([&] { return timer == nullptr; }));
    test::runEventsFor(30ms);
    EXPECT_EQ(reported, std::vector<std::int64_t>{2});
    // Carries out any deleteLater() still posted, which would otherwise wait for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace kestrow
