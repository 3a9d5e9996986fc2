/*
 * Checks how a filter tells datagrams sent earlier from foreign ones: each remembered copy answers
 * for one match, ages out and takes up limited room. Times are passed in, so nothing sleeps.
 */
#include "EchoFilter.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using namespace std::chrono_literals;

TEST(EchoFilterTest, RecognisesEachSentDatagramOnceWhileItRemembers)
{
    const auto t0 = EchoFilter::Clock::now();
    const Packet names(65, 0x63);
    EchoFilter echoes;
    echoes.remember(names, t0);
    echoes.remember(names, t0);   // sent twice, heard twice

    EXPECT_FALSE(echoes.isEcho(Packet(65, 0x64), t0));
    EXPECT_TRUE(echoes.isEcho(names, t0 + 10ms));
    EXPECT_TRUE(echoes.isEcho(names, t0 + 10ms));
    EXPECT_FALSE(echoes.isEcho(names, t0 + 10ms)) << "a third copy is the application's";

    echoes.remember(names, t0);
    EXPECT_FALSE(echoes.isEcho(names, t0 + EchoFilter::memory + 1ms)) << "forgotten after a while";
    EXPECT_EQ(echoes.size(), 0u);

    // Ten more than fit, all equal and of the same age, so only the capacity can limit the size.
    for (std::size_t i = 0; i < EchoFilter::capacity + 10; ++i)
        echoes.remember(names, t0);
    EXPECT_EQ(echoes.size(), EchoFilter::capacity);
}

} // namespace
} // namespace kestrow
