/*
 * Drives a fault injector with numbered datagrams and compares what comes out with what went in.
 * Certain rates make each fault checkable datagram by datagram, while mixed rates check that a
 * seed fixes the outcome and that the counters add up. Most tests go through `runThrough`, which
 * collects the output of `process` and then of `flush`.
 */
#include "FaultInjector.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

// Byte 0 carries the number, so order and copies can be read off the wire. Numbers stay distinct
// up to 256 datagrams; the longest run here uses 200.
Packet numbered(std::uint8_t n)
{
    Packet datagram(48, 0);
    datagram[0] = n;
    datagram[2] = 0x73;
    return datagram;
}

// Sends `count` numbered datagrams through the injector, then flushes it.
std::vector<Packet> runThrough(FaultInjector& injector, int count)
{
    std::vector<Packet> wire;
    for (int n = 0; n < count; ++n) {
        for (Packet& out : injector.process(numbered(static_cast<std::uint8_t>(n))))
            wire.push_back(std::move(out));
    }
    // Reordering can hold a datagram back for a later one; without the flush, one held at the end
    // would be missing from the wire.
    for (Packet& out : injector.flush())
        wire.push_back(std::move(out));
    return wire;
}

TEST(FaultInjectorTest, EachFaultAtCertainty)
{
    struct Case {
        const char* what;
        FaultRates rates;
        std::function<void(const std::vector<Packet>&)> check;
    };
    const std::vector<Case> cases{
        {"no faults", {},
         [](const std::vector<Packet>& wire) {
             ASSERT_EQ(wire.size(), 4u);
             for (std::uint8_t n = 0; n < 4; ++n)
                 EXPECT_EQ(wire[n], numbered(n));
         }},
        {"drop", {.drop = 1.0}, [](const std::vector<Packet>& wire) { EXPECT_TRUE(wire.empty()); }},
        {"duplicate", {.duplicate = 1.0},
         [](const std::vector<Packet>& wire) {
             ASSERT_EQ(wire.size(), 8u);
             for (std::uint8_t n = 0; n < 4; ++n) {
                 // Copies are adjacent: datagram 1 is expected at positions 2 and 3.
                 EXPECT_EQ(wire[2 * n], numbered(n));
                 EXPECT_EQ(wire[2 * n + 1], numbered(n));
             }
         }},
        {"reorder", {.reorder = 1.0},
         [](const std::vector<Packet>& wire) {
             ASSERT_EQ(wire.size(), 4u);
             // Neighbours swap in pairs: 0 waits until 1 has gone out, then 2 waits for 3, giving
             // 1, 0, 3, 2.
             EXPECT_EQ(wire[0][0], 1);
             EXPECT_EQ(wire[1][0], 0);
             EXPECT_EQ(wire[2][0], 3);
             EXPECT_EQ(wire[3][0], 2);
         }},
        {"truncate", {.truncate = 1.0},
         [](const std::vector<Packet>& wire) {
             ASSERT_EQ(wire.size(), 4u);
             for (const Packet& datagram : wire)
                 EXPECT_LT(datagram.size(), 48u);
         }},
        {"corrupt", {.corrupt = 1.0},
         [](const std::vector<Packet>& wire) {
             ASSERT_EQ(wire.size(), 4u);
             for (std::uint8_t n = 0; n < 4; ++n) {
                 // Corruption changes content but keeps the length, which sets it apart from
                 // truncation.
                 EXPECT_EQ(wire[n].size(), 48u);
                 EXPECT_NE(wire[n], numbered(n));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new injector for each case, so no held datagram or random state carries over.
        FaultInjector injector(7, c.rates);
        c.check(runThrough(injector, 4));
    }
}

TEST(FaultInjectorTest, TheSameSeedGivesTheSameFaults)
{
    const FaultRates rates{.drop = 0.2, .duplicate = 0.2, .reorder = 0.2, .truncate = 0.2, .corrupt = 0.2};
    FaultInjector first(42, rates);
    FaultInjector second(42, rates);
    FaultInjector other(43, rates);
    const auto wire = runThrough(first, 200);
    EXPECT_EQ(runThrough(second, 200), wire);
    EXPECT_NE(runThrough(other, 200), wire);

    const FaultStatistics counted = first.statistics();
    EXPECT_EQ(counted.handed, 200u);
    EXPECT_EQ(counted.sent, wire.size());
    // Only drops and duplicates change the number of datagrams; reordering, truncation and
    // corruption leave it alone.
    EXPECT_EQ(counted.sent, counted.handed - counted.dropped + counted.duplicated);
    // Loose bounds around 40 of 200.
    for (const std::uint64_t n : {counted.dropped, counted.duplicated, counted.truncated, counted.corrupted})
        EXPECT_TRUE(n > 15 && n < 70) << n;
}

TEST(FaultInjectorTest, RatesChangeWhileRunning)
{
    FaultInjector injector(1, FaultRates{.drop = 1.0});
    EXPECT_TRUE(injector.process(numbered(0)).empty());
    // Default rates mean no faults, and they apply from the next datagram on.
    injector.setRates({});
    EXPECT_EQ(injector.process(numbered(1)), std::vector<Packet>{numbered(1)});
}

} // namespace
} // namespace kestrow
