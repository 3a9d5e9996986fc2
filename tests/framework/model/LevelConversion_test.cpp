/*
 * Checks the conversions between float levels from 0 to 1 and bytes from 0 to 255, and the helpers
 * that test single bits and masks.
 */
#include "model/LevelConversion.h"

#include <gtest/gtest.h>

using namespace kestrow;

TEST(LevelConversion, LevelToByteClampsAndTruncates)
{
    struct Case {
        float level;
        std::uint8_t byte;
    };
    // Scaling by 255 drops the fraction: 0.5 gives 127.5 and so 127, 0.999 gives 254.745 and so
    // 254. Not-a-number becomes 0.
    const Case cases[] = {
        {0.0f, 0}, {1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {1.0001f, 255},
        {-0.0001f, 0}, {-3.0f, 0}, {7.0f, 255}, {std::nanf(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toByteValue(c.level), c.byte) << c.level;
}

TEST(LevelConversion, ByteToLevelAndBack)
{
    EXPECT_FLOAT_EQ(toChannelValue(std::uint8_t{0}), 0.0f);
    EXPECT_FLOAT_EQ(toChannelValue(std::uint8_t{255}), 1.0f);
    // Since the way back truncates, a level landing just under its byte would lose one step; no
    // byte may do so.
    for (int byte = 0; byte <= 255; ++byte)
        EXPECT_EQ(toByteValue(toChannelValue(static_cast<std::uint8_t>(byte))), byte);

    // The fraction goes before the division, so 254.9 counts as 254.
    EXPECT_FLOAT_EQ(byteScaleToChannelValue(254.9), 254.0f / 255.0f);
    EXPECT_FLOAT_EQ(byteScaleToChannelValue(-0.5), 0.0f);
    EXPECT_FLOAT_EQ(byteScaleToChannelValue(300.0), 1.0f);
}

TEST(LevelConversion, BitTests)
{
    EXPECT_TRUE(bitIsSet(0x80, 7));
    EXPECT_FALSE(bitIsSet(0x80, 6));
    EXPECT_TRUE(bitIsSet(0x01, 0));
    EXPECT_FALSE(bitIsSet(0xFF, 8));   // a byte has no bit 8
    EXPECT_FALSE(bitIsSet(0xFF, -1));

    EXPECT_TRUE(hasAllBits(0x06, 0x02));
    EXPECT_FALSE(hasAllBits(0x06, 0x03));
    EXPECT_TRUE(hasAllBits(0x00, 0x00));
}
