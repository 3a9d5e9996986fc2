/*
 * Checks how two lockout bytes pass between the wire form, the stored flag sets and JSON. A flag
 * set in the record is a zero bit on the wire, so fromWireBytes() inverts both bytes, while
 * fromJson() and toJson() carry the inverted values unchanged. The tests build the same record by
 * both routes and compare, so the two must agree on one stored form.
 */
#include "model/MixerLockout.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kestrow;
using Set1 = MixerLockout::Set1;
using Set2 = MixerLockout::Set2;

TEST(MixerLockout, HoldsTheComplementOfTheWireBytes)
{
    EXPECT_EQ(MixerLockout::fromWireBytes(0xFF, 0xFF), MixerLockout());

    // 0xDE is 1101 1110 and inverts to 0x21; 0xE7 is 1110 0111 and inverts to 0x18.
    const MixerLockout lockout = MixerLockout::fromWireBytes(0xDE, 0xE7);
    EXPECT_EQ(lockout.set1.rawValue, 0x21);
    EXPECT_EQ(lockout.set2.rawValue, 0x18);

    const Set1 set1Flags[] = {Set1::panButton, Set1::auxButton, Set1::presetButton,
                              Set1::intercomButton, Set1::channelKnobs, Set1::masterKnob};
    // Testing the flags one at a time ties the names to bits, which the raw values above can't do.
    Set1 found1;
    for (Set1 flag : set1Flags)
        if (lockout.set1.contains(flag))
            found1.insert(flag);
    EXPECT_EQ(found1, Set1::panButton | Set1::masterKnob);

    const Set2 set2Flags[] = {Set2::preset1, Set2::preset2, Set2::preset3, Set2::preset4,
                              Set2::advancedFunctions};
    Set2 found2;
    for (Set2 flag : set2Flags)
        if (lockout.set2.contains(flag))
            found2.insert(flag);
    EXPECT_EQ(found2, Set2::preset4 | Set2::advancedFunctions);
}

TEST(MixerLockout, BitsWithoutFlagsSurviveAndCount)
{
    // Wire byte 0x3F: only the two flagless high bits end up set.
    MixerLockout lockout = MixerLockout::fromWireBytes(0x3F, 0xFF);
    EXPECT_EQ(lockout.set1.rawValue, 0xC0);
    EXPECT_FALSE(lockout.set1.isEmpty());

    // A screen reading every flag and writing it back leaves the flagless bits alone.
    for (Set1 flag : {Set1::panButton, Set1::auxButton, Set1::masterKnob}) {
        // remove() has to clear just the bits of its argument. A set rebuilt from the named flags
        // would lose 0xC0.
        if (lockout.set1.contains(flag))
            lockout.set1.insert(flag);
        else
            lockout.set1.remove(flag);
    }
    EXPECT_EQ(lockout.set1.rawValue, 0xC0);
    EXPECT_NE(lockout, MixerLockout());
}

TEST(MixerLockout, JsonCarriesTheRecordValues)
{
    const auto decoded = MixerLockout::fromJson(QJsonDocument::fromJson(R"({"set1": 33, "set2": 24})").object());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, MixerLockout::fromWireBytes(0xDE, 0xE7));
    EXPECT_EQ(decoded->toJson(), QJsonDocument::fromJson(R"({"set1": 33, "set2": 24})").object());

    // Rejected in turn: a missing key, a value above 255 and a fraction.
    for (const char* text : {R"({"set1": 33})", R"({"set1": 300, "set2": 0})", R"({"set1": 1.5, "set2": 0})"})
        EXPECT_FALSE(MixerLockout::fromJson(QJsonDocument::fromJson(text).object())) << text;
    EXPECT_EQ(Set2::fromJson(QJsonValue(24)), Set2::preset4 | Set2::advancedFunctions);
}
