/*
 * Checks that reading an integer from a JSON object gives a value only when the key holds a whole
 * number that fits the requested type, and nothing otherwise.
 */
#include "model/JsonDecoding.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace json = kestrow::json;

TEST(JsonDecoding, IntegersOnlyWithinTheirType)
{
    const QJsonObject object = QJsonDocument::fromJson(R"({
        "byte": 255, "overByte": 256, "negative": -1, "fraction": 1.5, "text": "7",
        "int64Edge": 9223372036854775808, "int64Low": -9223372036854775808
    })").object();

    EXPECT_EQ(json::integer<std::uint8_t>(object, "byte"), 255);
    EXPECT_FALSE(json::integer<std::uint8_t>(object, "overByte"));
    EXPECT_FALSE(json::integer<std::uint8_t>(object, "negative"));
    EXPECT_FALSE(json::integer<int>(object, "fraction"));
    EXPECT_FALSE(json::integer<int>(object, "text"));
    EXPECT_FALSE(json::integer<int>(object, "missing"));
    // 2^63 rounds onto the 64-bit maximum's double; it must still be refused.
    EXPECT_FALSE(json::integer<std::int64_t>(object, "int64Edge"));
    // The lower edge is accepted because -2^63 is exactly representable as a double and is itself
    // a valid 64-bit value.
    EXPECT_EQ(json::integer<std::int64_t>(object, "int64Low"), std::numeric_limits<std::int64_t>::min());
}
