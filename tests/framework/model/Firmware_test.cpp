/*
 * Checks that firmware versions compare by major and then minor, and that JSON decoding gives back
 * an encoded version but yields nothing for malformed fields.
 */
#include "model/Firmware.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using kestrow::Firmware;

TEST(Firmware, OrdersMajorThenMinor)
{
    // The minor is a whole number, not a decimal fraction: 5.9 comes before 5.24.
    EXPECT_LT(Firmware(5, 9), Firmware(5, 24));
    EXPECT_LT(Firmware(4, 99), Firmware(5, 0));
    EXPECT_GE(Firmware(5, 24), Firmware(5, 24));
    EXPECT_EQ(Firmware(5, 3), Firmware(5, 3));
}

TEST(Firmware, JsonRoundTripAndStrictDecode)
{
    EXPECT_EQ(Firmware::fromJson(Firmware(5, 24).toJson()), Firmware(5, 24));

    const char* rejected[] = {
        R"({"major": 5})",                 // minor missing
        R"({"major": 5, "minor": 256})",   // out of byte range
        R"({"major": "5", "minor": 1})",   // wrong type
        R"({"major": 5.5, "minor": 1})",   // not an integer
    };
    for (const char* text : rejected)
        EXPECT_FALSE(Firmware::fromJson(QJsonDocument::fromJson(text).object())) << text;
}
