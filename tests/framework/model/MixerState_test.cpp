/*
 * Checks the byte-wide flag sets behind the mixer's four status pages and how a received byte
 * finds its page. A page keeps the whole byte, including the high marker bits that name it, so set
 * operations, emptiness, equality and JSON all see those bits. storeStatusByte() reads the marker,
 * replaces that one page and leaves the other three as they were.
 */
#include "model/MixerState.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kestrow;
using Page0 = MixerState::Page0;
using Page1 = MixerState::Page1;
using Page2 = MixerState::Page2;
using Page3 = MixerState::Page3;

TEST(ByteFlagSet, KeepsEveryBitAndTestsWholeFlags)
{
    // 0x48: page-1 marker plus preset1; the marker stays in the stored value.
    const Page1 page(0x48);
    EXPECT_EQ(page.rawValue, 0x48);
    EXPECT_TRUE(page.contains(Page1::preset1));
    for (Page1 other : {Page1::auxMode, Page1::logoHappy, Page1::preset2, Page1::preset3, Page1::preset4})
        EXPECT_FALSE(page.contains(other));

    // contains() needs every bit of its argument.
    EXPECT_TRUE(page.contains(Page1(0x40)));
    EXPECT_FALSE(page.contains(Page1::preset1 | Page1::preset2));
    // The empty set asks for no bits, so every page contains it.
    EXPECT_TRUE(page.contains(Page1()));
}

TEST(ByteFlagSet, SetOperationsWorkOnTheRawByte)
{
    Page0 page;
    EXPECT_TRUE(page.isEmpty());
    page.insert(Page0::panMode);
    page.insert(Page0::intercomOutgoing);
    // intercomOutgoing is 0x01 and panMode is 0x20, which together make 0x21.
    EXPECT_EQ(page.rawValue, 0x21);
    page.remove(Page0::panMode);
    EXPECT_EQ(page.rawValue, 0x01);
    page.remove(Page0::soloMode); // absent flag: no change
    EXPECT_EQ(page.rawValue, 0x01);

    const Page2 marked(0x86); // marker, cardMixer, widthMode
    EXPECT_EQ((marked & Page2::widthMode), Page2::widthMode);
    // widthMode is 0x02, so the exclusive or toggles it off: 0x86 becomes 0x84.
    EXPECT_EQ((marked ^ Page2::widthMode).rawValue, 0x84);
    EXPECT_EQ(marked.subtracting(Page2(Page2::PAGE2)).rawValue, 0x06);
    EXPECT_TRUE(Page2::widthMode.isSubset(marked));
    EXPECT_TRUE(marked.isSuperset(Page2::cardMixer | Page2::widthMode));
    EXPECT_TRUE(marked.isDisjoint(Page2::dirtyPreset));
    EXPECT_FALSE(marked.isDisjoint(Page2::cardMixer));

    Page3 page3(Page3::PAGE3);
    page3 |= Page3::channelMode128;
    EXPECT_EQ(page3.rawValue, 0xE0);
    // Intersection drops the marker along with everything else outside the argument: 0xE0 & 0x20
    // leaves 0x20.
    page3 &= Page3::channelMode128;
    EXPECT_EQ(page3.rawValue, 0x20);
}

TEST(MixerState, ReceivedPagesWithoutFlagsAreNotEmpty)
{
    EXPECT_FALSE(Page1(Page1::PAGE1).isEmpty());
    // Page 0 has no marker bits, so a received zero byte can't be told from a page that was never
    // stored.
    EXPECT_TRUE(Page0(0x00).isEmpty());

    MixerState heard;
    heard.storeStatusByte(0x40, MixerState::ResponseFormat::newMix);
    EXPECT_EQ(heard.page1.rawValue, 0x40);
    EXPECT_NE(heard, MixerState());
}

TEST(MixerState, StatusBytesGoToThePageTheirMarkersName)
{
    using Format = MixerState::ResponseFormat;
    struct Case { std::uint8_t byte; Format format; int page; };
    // The top two bits choose the page: 0xA2 starts with 10 and goes to page 2, 0x48 with 01 to
    // page 1, 0x21 with 00 to page 0.
    const Case cases[] = {
        {0xC0, Format::newMix, 3},
        {0xC0, Format::oldMix, 2}, // old responses have no page 3
        {0xA2, Format::newMix, 2},
        {0x48, Format::oldMix, 1},
        {0x21, Format::newMix, 0},
    };
    for (const Case& c : cases) {
        // Four different starting bytes make a write to the wrong page visible.
        MixerState state{Page0(0x01), Page1(0x41), Page2(0x81), Page3(0xC1)};
        const MixerState before = state;
        state.storeStatusByte(c.byte, c.format);
        const std::uint8_t pages[] = {state.page0.rawValue, state.page1.rawValue, state.page2.rawValue,
                                      state.page3.rawValue};
        const std::uint8_t old[] = {before.page0.rawValue, before.page1.rawValue, before.page2.rawValue,
                                    before.page3.rawValue};
        for (int page = 0; page < 4; ++page)
            EXPECT_EQ(pages[page], page == c.page ? c.byte : old[page]) << int(c.byte) << " page " << page;
    }
}

TEST(MixerState, JsonRoundTripKeepsMarkerBits)
{
    // 72 is 0x48, the page-1 marker 0x40 plus preset1 at 0x08; 128 and 192 are bare markers.
    const auto decoded = MixerState::fromJson(
        QJsonDocument::fromJson(R"({"page0": 0, "page1": 72, "page2": 128, "page3": 192})").object());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (MixerState{Page0(0x00), Page1(0x48), Page2(0x80), Page3(0xC0)}));
    EXPECT_EQ(decoded->toJson(), QJsonDocument::fromJson(R"({"page0": 0, "page1": 72, "page2": 128, "page3": 192})").object());
    EXPECT_EQ(MixerState::fromJson(decoded->toJson()), decoded);

    // A page must be a number from 0 to 255, and all four must be present; the string "0" isn't
    // converted.
    const char* rejected[] = {
        R"({"page0": 256, "page1": 0, "page2": 0, "page3": 0})",
        R"({"page0": -1, "page1": 0, "page2": 0, "page3": 0})",
        R"({"page0": 0, "page1": 0, "page2": 0})",
        R"({"page0": 0, "page1": "0", "page2": 0, "page3": 0})",
    };
    for (const char* text : rejected)
        EXPECT_FALSE(MixerState::fromJson(QJsonDocument::fromJson(text).object())) << text;
    EXPECT_FALSE(MixerState::fromJson(QJsonValue(3)));
}
