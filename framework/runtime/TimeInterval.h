#pragma once

#include <chrono>

namespace kestrow {

// Whole milliseconds of `seconds`, truncated toward zero. Beyond the range of
// milliseconds the result saturates, and NaN gives zero, instead of
// overflowing the conversion.
std::chrono::milliseconds fromSeconds(double seconds);

} // namespace kestrow
