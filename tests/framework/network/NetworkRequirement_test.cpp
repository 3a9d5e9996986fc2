/*
 * Pins the packet spacing in both its forms, 40'000 µs and 40 ms, so neither changes alone
 * unnoticed.
 */
#include "network/NetworkRequirement.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

TEST(NetworkRequirement, SpacingIsFortyMillisecondsBothWays)
{
    EXPECT_EQ(NetworkRequirement::packetSpacingInMicroseconds, 40'000u);
    EXPECT_EQ(NetworkRequirement::packetSpacing, std::chrono::milliseconds(40));
}

} // namespace
} // namespace kestrow
