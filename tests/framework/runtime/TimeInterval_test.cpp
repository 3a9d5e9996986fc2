/*
 * Pins how seconds given as a double become a signed 64-bit count of milliseconds, including
 * values a plain cast could not represent.
 */
#include "runtime/TimeInterval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kestrow {
namespace {

// The remainder goes toward zero: -0.0015 s is -1.5 ms and gives -1, not -2.
TEST(TimeInterval, FromSecondsTruncatesToMillisecondsAndSaturates)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    const struct {
        double seconds;
        std::int64_t milliseconds;
    } cases[] = {
        {1.5, 1500},
        {0.0009, 0},
        {-0.0015, -1},
        {1e300, max},
        {-std::numeric_limits<double>::infinity(), min},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromSeconds(c.seconds).count(), c.milliseconds) << c.seconds;
}

} // namespace
} // namespace kestrow
