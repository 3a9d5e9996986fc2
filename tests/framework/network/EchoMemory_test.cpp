/*
 * Tests a bounded memory of sent datagrams, in which each remembered copy accounts for one
 * identical datagram heard back within the time window.
 */
#include "network/EchoMemory.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using namespace std::chrono_literals;

TEST(EchoMemory, RecognisesEachSentDatagramOnceWhileItRemembers)
{
    const auto t0 = EchoMemory::Clock::now();
    const Packet names(65, 0x63);
    EchoMemory echoes(2s, 16);
    echoes.remember(names, t0);
    echoes.remember(names, t0);   // sent twice, heard twice

    EXPECT_FALSE(echoes.isEcho(Packet(65, 0x64), t0));
    EXPECT_TRUE(echoes.isEcho(names, t0 + 10ms));
    EXPECT_TRUE(echoes.isEcho(names, t0 + 10ms));
    EXPECT_FALSE(echoes.isEcho(names, t0 + 10ms)) << "a third copy is the application's";

    echoes.remember(names, t0);
    // One millisecond past the 2 s window the copy no longer matches, and it has left the memory
    // too.
    EXPECT_FALSE(echoes.isEcho(names, t0 + echoes.window() + 1ms)) << "forgotten after a while";
    EXPECT_EQ(echoes.size(), 0u);

    // 26 copies go in where 16 fit.
    for (std::size_t i = 0; i < echoes.capacity() + 10; ++i)
        echoes.remember(names, t0);
    EXPECT_EQ(echoes.size(), echoes.capacity());
}

} // namespace
} // namespace kestrow
