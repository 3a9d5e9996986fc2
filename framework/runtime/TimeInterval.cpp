/*
 * Converts seconds to whole milliseconds, handling values the integer type cannot hold before the
 * cast, which would be undefined for them.
 */
#include "runtime/TimeInterval.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrow {

std::chrono::milliseconds fromSeconds(double seconds)
{
    using Rep = std::chrono::milliseconds::rep;
    static_assert(sizeof(Rep) == sizeof(std::int64_t));
    // 1.2345 s becomes 1234.5 and then 1234.
    const double milliseconds = std::trunc(seconds * 1000);
    // Tested first because NaN fails both range comparisons below and would reach the cast.
    if (std::isnan(milliseconds))
        return std::chrono::milliseconds(0);
    // 2^63 is the first double past the range; the lowest, -2^63, is inside it.
    constexpr double pastMax = 9223372036854775808.0;
    if (milliseconds >= pastMax)
        return std::chrono::milliseconds(std::numeric_limits<Rep>::max());
    if (milliseconds < -pastMax)
        return std::chrono::milliseconds(std::numeric_limits<Rep>::min());
    return std::chrono::milliseconds(static_cast<Rep>(milliseconds));
}

} // namespace kestrow
