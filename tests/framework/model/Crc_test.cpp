/*
 * Checks a table-driven CRC whose running value lives in the caller's seed: each call updates it
 * in place and also returns it, so the starting seed selects the variant and long data can be fed
 * in pieces.
 */
#include "model/Crc.h"

#include <gtest/gtest.h>

#include <array>
#include <span>

using namespace kestrow;

namespace {
constexpr std::array<std::uint8_t, 9> checkInput{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
}

TEST(Crc, StandardCheckValues)
{
    std::uint16_t xmodem = 0;
    EXPECT_EQ(calculateCRCCCITT(xmodem, checkInput), 0x31C3);
    EXPECT_EQ(xmodem, 0x31C3);   // left in the seed too

    std::uint16_t ccittFalse = 0xFFFF;
    EXPECT_EQ(calculateCRCCCITT(ccittFalse, checkInput), 0x29B1);
}

TEST(Crc, TableIsThePolynomial0x1021Table)
{
    EXPECT_EQ(crcCCITTLookupTable[0], 0x0000);
    EXPECT_EQ(crcCCITTLookupTable[1], 0x1021);
    EXPECT_EQ(crcCCITTLookupTable[2], 0x2042);
    EXPECT_EQ(crcCCITTLookupTable[255], 0x1EF0);
}

TEST(Crc, RunsAcrossCallsAndIgnoresEmptyData)
{
    std::uint16_t whole = 0xFFFF;
    calculateCRCCCITT(whole, checkInput);

    std::uint16_t split = 0xFFFF;
    const std::span<const std::uint8_t> all(checkInput);
    calculateCRCCCITT(split, all.first(4));
    // An empty span must leave the running value alone, or the split result would drift from the
    // whole one.
    calculateCRCCCITT(split, {});
    calculateCRCCCITT(split, all.subspan(4));
    EXPECT_EQ(split, whole);
}
