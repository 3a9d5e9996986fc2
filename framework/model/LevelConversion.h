#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Levels travel as one byte 0-255 on the wire and as a fraction 0-1 in the
// model; these are the only conversions between the two, and the two bit tests
// every link and status byte goes through.
namespace kestrow {

// Clamped to 0-1, times 255, truncated: 0.5 gives 127, not 128. A level that
// is not a number gives 0.
constexpr std::uint8_t toByteValue(float level)
{
    if (!(level > 0.0f))
        return 0;
    return static_cast<std::uint8_t>(std::min(level, 1.0f) * 255.0f);
}

constexpr float toChannelValue(std::uint8_t byte)
{
    return static_cast<float>(byte) / 255.0f;
}

// A knob position on the byte scale (0-255, fractions allowed) to a level:
// truncated to a whole byte first, so 254.9 gives 254/255. Values outside the
// byte scale are clamped.
inline float byteScaleToChannelValue(double byteScale)
{
    if (!(byteScale > 0.0))
        return 0.0f;
    return toChannelValue(static_cast<std::uint8_t>(std::min(std::trunc(byteScale), 255.0)));
}

// Bit `bit` (0 = least significant) of `byte` is set; a byte has no bit past 7.
constexpr bool bitIsSet(std::uint8_t byte, int bit)
{
    if (bit < 0 || bit > 7)
        return false;
    return (byte >> bit) & 1u;
}

// Every bit of `mask` is set in `byte`; an empty mask always is.
constexpr bool hasAllBits(std::uint8_t byte, std::uint8_t mask)
{
    return (byte & mask) == mask;
}

} // namespace kestrow
