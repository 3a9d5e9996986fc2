/*
 * Lays out cells and slots with probes for children, then checks the rectangle each probe was
 * given and the order in which contents() lists their IDs. The layouts write to the probes they
 * were built with, so a probe shows the latest pass of whichever layout placed it. The table cell
 * and the exploded knob keep the rectangles of their first pass; trying another size needs a copy
 * that was never laid out, or explodedKnobRects, which computes the rectangles directly.
 */
#include "LayoutProbe.h"
#include "layout/CellLayouts.h"
#include "layout/ChannelKnobExplodedLayout.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::ViewProbe;

TEST(InputChannelTableCellLayout, PlacesTheRowAndKeepsItsFirstRectangles)
{
    ViewProbe indicator{1}, name{2}, mode{3}, toggle{4};
    // Never laid out itself: each copy of it starts without kept rectangles, yet places the same
    // four probes.
    const InputChannelTableCellLayout<ViewProbe> unlaid(indicator, name, mode, toggle);
    auto layout = unlaid;
    layout.layout({0, 0, 632, 44});
    EXPECT_EQ(*indicator.frame, QRectF(16, 4, 54, 36));
    // Half the row less 8: 632 / 2 - 8 = 308 here, and 1000 / 2 - 8 = 492 for the fresh copy
    // below.
    EXPECT_EQ(*name.frame, QRectF(78, 4, 308, 36));
    EXPECT_EQ(*mode.frame, QRectF(394, 4, 84, 36));
    EXPECT_EQ(*toggle.frame, QRectF(486, 4, 84, 36));
    EXPECT_EQ(layout.contents(), (std::vector<int>{1, 2, 3, 4}));

    layout.layout({0, 0, 1000, 44}); // a second pass keeps the first rectangles
    EXPECT_EQ(*name.frame, QRectF(78, 4, 308, 36));
    auto fresh = unlaid;
    fresh.layout({0, 0, 1000, 44});
    EXPECT_EQ(*name.frame, QRectF(78, 4, 492, 36));

    auto flat = unlaid;
    // The row's 4 points above and below leave 44 - 8 = 36 in the first pass, but 6 - 8 = -2 here.
    flat.layout({0, 0, 632, 6}); // less than 8 high: every child gets the null rectangle
    EXPECT_TRUE(indicator.frame->isNull());
    EXPECT_TRUE(toggle.frame->isNull());
}

TEST(ChannelSlotLayout, PlacesNumberNameAndBand)
{
    ViewProbe number{1}, name{2}, mode{3};
    ChannelSlotLayout<ViewProbe> layout(name, number, mode);
    layout.layout({0, 0, 300, 60});
    EXPECT_EQ(*number.frame, QRectF(5, 0, 90, 30));
    EXPECT_EQ(*name.frame, QRectF(5, 30, 290, 30));
    // A third of the height, centred, so the band overlaps the lower part of the number and the
    // upper part of the name.
    EXPECT_EQ(*mode.frame, QRectF(0, 20, 300, 20));
    // The name comes first in contents(), as it does in the constructor, although the number is
    // placed above it.
    EXPECT_EQ(layout.contents(), (std::vector<int>{2, 1, 3}));

    ChannelSlotLayout<ViewProbe> nameOnly(name);
    EXPECT_EQ(nameOnly.contents(), (std::vector<int>{2}));
}

TEST(ChannelSlotSourceLayout, PlacesEveryChildWithAndWithoutAMixPreview)
{
    ViewProbe number{1}, name{2}, arrow{3}, mode{4}, info{5};
    std::vector<ViewProbe> bars{{10}, {11}};
    ChannelSlotSourceLayout<ViewProbe, ViewProbe> full({number, name, arrow, bars, std::vector<std::uint8_t>{255, 255}, mode, info});
    full.layout({0, 0, 300, 120});
    EXPECT_EQ(*number.frame, QRectF(5, 0, 90, 40));
    EXPECT_EQ(*info.frame, QRectF(265, 5, 30, 30));
    // Runs from the number's right edge, 95, to 5 short of the slot's, so it passes over the info
    // frame.
    EXPECT_EQ(*mode.frame, QRectF(95, 0, 200, 40));
    EXPECT_EQ(*arrow.frame, QRectF(0, 90, 300, 24));
    EXPECT_EQ(*name.frame, QRectF(5, 95, 290, 20));
    // normalized() makes bottom() the lower edge even where a bar's height is negative.
    EXPECT_EQ(bars[0].frame->normalized().bottom(), 80); // in the band (10, 40, 280, 40)
    EXPECT_EQ(full.contents(), (std::vector<int>{2, 3, 1, 10, 11, 4, 5}));

    // bars without values: no preview
    ChannelSlotSourceLayout<ViewProbe, ViewProbe> barsOnly({number, name, std::nullopt, bars, std::nullopt, std::nullopt, std::nullopt});
    barsOnly.layout({0, 0, 300, 120});
    EXPECT_EQ(*name.frame, QRectF(5, 10, 290, 100));
    // Without values the bars are left out of contents() as well, and the name takes the slot
    // inset by 5 at the sides and 10 above and below.
    EXPECT_EQ(barsOnly.contents(), (std::vector<int>{2, 1}));

    ChannelSlotSourceLayout<ViewProbe, ViewProbe> bare({std::nullopt, name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    bare.layout({3, 4, 300, 120});
    // A name on its own gets the whole rectangle, with no inset and with its origin kept.
    EXPECT_EQ(*name.frame, QRectF(3, 4, 300, 120));

    // the slot name of the preview case is placed by the height alone
    ChannelSlotSourceLayout<ViewProbe, ViewProbe> shifted({number, name, arrow, bars, std::vector<std::uint8_t>{1, 2}, mode, info});
    shifted.layout({0, 50, 300, 120});
    // Adding the origin would give 145.
    EXPECT_EQ(name.frame->y(), 95);
}

TEST(ChannelKnobExplodedLayout, PlacesTheTwentyTwoItems)
{
    using S = ExplodedKnobSlot;
    struct Case {
        S slot;
        QRectF expected;
    };
    // The knob's side is half the width (240) and its x a twelfth of it (40). The quick buttons
    // step by their width and a gap of 8: button 5 stands at 16 + 4 * 88 = 368.
    const Case cases[] = {
        {S::knobNumberLabel, {288, 8, 184, 15}},   {S::inputNumberLabel, {288, 31, 184, 15}},
        {S::volumeKnobView, {40, -24, 240, 240}},  {S::volumeLabel, {40, 200, 150.4, 15}},
        {S::volumeLiveUpdateIndicator, {198.4, 200, 71.2, 15}},
        {S::muteButton, {320, 124, 120, 30}},      {S::soloButton, {320, 170, 120, 30}},
        {S::panWidthSlider, {8, 223, 448, 100}},   {S::panLabel, {8, 360, 104, 15}},
        {S::panLiveUpdateIndicator, {128, 360, 104, 15}},
        {S::panQuickButton1, {16, 331, 80, 25}},   {S::panQuickButton5, {368, 331, 80, 25}},
        {S::widthLabel, {240, 360, 104, 15}},      {S::widthLiveUpdateIndicator, {360, 360, 104, 15}},
        {S::widthQuickButton1, {16, 379, 80, 25}}, {S::widthQuickButton3, {192, 379, 80, 25}},
    };
    std::array<ViewProbe, kExplodedKnobSlotCount> children;
    // Each ID equals its slot index, so the first and last entries of contents() below show that
    // the children come in slot order.
    for (size_t i = 0; i < children.size(); ++i)
        children[i].id = static_cast<int>(i);
    ChannelKnobExplodedLayout<ViewProbe> layout(children);
    layout.layout({0, 0, 480, 600});
    for (const Case& c : cases) {
        const QRectF& frame = *children[static_cast<size_t>(c.slot)].frame;
        EXPECT_NEAR(frame.x(), c.expected.x(), 1e-9) << static_cast<int>(c.slot);
        EXPECT_NEAR(frame.y(), c.expected.y(), 1e-9) << static_cast<int>(c.slot);
        EXPECT_NEAR(frame.width(), c.expected.width(), 1e-9) << static_cast<int>(c.slot);
        EXPECT_NEAR(frame.height(), c.expected.height(), 1e-9) << static_cast<int>(c.slot);
    }
    const std::vector<int> contents = layout.contents();
    ASSERT_EQ(contents.size(), kExplodedKnobSlotCount);
    EXPECT_EQ(contents.front(), 0);
    EXPECT_EQ(contents.back(), 21);

    layout.layout({0, 0, 960, 600}); // kept from the first layout
    EXPECT_EQ(*children[static_cast<size_t>(S::volumeKnobView)].frame, QRectF(40, -24, 240, 240));
}

TEST(ChannelKnobExplodedLayout, OriginMovesOnlyTheRulesThatReadIt)
{
    const auto atOrigin = explodedKnobRects({0, 0, 480, 600});
    const auto moved = explodedKnobRects({20, 10, 480, 600});
    using S = ExplodedKnobSlot;
    // Moves from 320 by half of the 20 points, while the slider and the quick button below move by
    // all 20, and the volume knob and pan label not at all.
    EXPECT_EQ(moved[static_cast<size_t>(S::muteButton)].x(), 330);
    EXPECT_EQ(moved[static_cast<size_t>(S::panWidthSlider)].x(), 28);
    EXPECT_EQ(moved[static_cast<size_t>(S::widthQuickButton5)].x(), 388);
    EXPECT_EQ(moved[static_cast<size_t>(S::volumeKnobView)], atOrigin[static_cast<size_t>(S::volumeKnobView)]);
    EXPECT_EQ(moved[static_cast<size_t>(S::panLabel)], atOrigin[static_cast<size_t>(S::panLabel)]);
    for (size_t i = 0; i < kExplodedKnobSlotCount; ++i)
        EXPECT_EQ(moved[i].y(), atOrigin[i].y()) << i;

    const auto narrow = explodedKnobRects({0, 0, 30, 60});
    EXPECT_EQ(narrow[static_cast<size_t>(S::volumeKnobView)], QRectF(2.5, -24, 15, 15));
    // The label starts 8 right of the knob, at 2.5 + 15 + 8 = 25.5, and ends 8 short of the width,
    // at 22. The width of -3.5 is passed on and not clamped to zero.
    EXPECT_EQ(narrow[static_cast<size_t>(S::knobNumberLabel)], QRectF(25.5, 8, -3.5, 15));
}

} // namespace
} // namespace kestrow
