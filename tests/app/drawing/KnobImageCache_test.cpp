#include "RenderedImage.h"
#include "drawing/KnobImageCache.h"
#include "drawing/StyleKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrow {
namespace {

using test::largestDifference;
using test::RenderedImage;

// A knob in a frame a quarter of its size in from the image's corner, so
// that glows and shadows land inside; drawn on the same image again and
// again, as a widget repaints.
class KnobCanvas {
public:
    KnobCanvas(qreal size, qreal ratio) : size_(size), ratio_(ratio) {}

    [[nodiscard]] QRectF frame() const { return {size_ / 4 + 0.5, size_ / 4 + 0.25, size_, size_}; }
    [[nodiscard]] QImage draw(const std::function<void(GraphicsContext&)>& draw, bool caching) const
    {
        return RenderedImage({size_ * 1.5 + 1, size_ * 1.5 + 1}, ratio_, [&](GraphicsContext& c) {
                   c.setCachingEnabled(caching);
                   draw(c);
               }).image;
    }

private:
    qreal size_;
    qreal ratio_;
};

class KnobImageCacheTest : public ::testing::TestWithParam<std::tuple<qreal, qreal>> {};

// Levels a knob passes through: both ends, a sliver, the master's low levels,
// fractions met while gliding, and grips in each of the notches the pot turns
// through; then back down by small and large moves to steps whose ends were
// drawn before, as a mix glides back.
const qreal kLevels[] = {0,     0.5,   1,   7.3, 13.9,  14,    40.25, 78.5, 78.5, 127.5, 141.67,
                         170,   200.125, 233.3, 254, 255,  200.4, 199.6, 78.5, 13.6, 0.4,   130};

// Put together from images, each knob looks as its drawing does, at every
// level it moves to and when repainted at the level it stands at.
TEST_P(KnobImageCacheTest, KnobsLookLikeTheirDrawings)
{
    const auto [size, ratio] = GetParam();
    const KnobCanvas canvas(size, ratio);
    const QColor red = StyleKit::auxIndicator();
    struct Case {
        const char* name;
        std::function<void(GraphicsContext&, const QRectF&, qreal)> exact;
        std::function<void(KnobImageCache&, GraphicsContext&, const QRectF&, qreal, KnobImageCache::KnobSlot&)> cached;
    };
    const Case cases[] = {
        {"channel knob",
         [](GraphicsContext& c, const QRectF& f, qreal level) {
             StyleKit::drawChannelKnob(c, {f, ResizingBehavior::Fit, StyleKit::volumeGlow(), level});
         },
         [](KnobImageCache& images, GraphicsContext& c, const QRectF& f, qreal level, KnobImageCache::KnobSlot& slot) {
             images.drawChannelKnob(c, {f, ResizingBehavior::Fit, StyleKit::volumeGlow(), level}, slot);
         }},
        {"master knob",
         [](GraphicsContext& c, const QRectF& f, qreal level) {
             StyleKit::drawMasterKnob(c, {.frame = f, .knobTrackGlow = StyleKit::volumeGlow(), .chLevel = level});
         },
         [](KnobImageCache& images, GraphicsContext& c, const QRectF& f, qreal level, KnobImageCache::KnobSlot& slot) {
             images.drawMasterKnob(c, {.frame = f, .knobTrackGlow = StyleKit::volumeGlow(), .chLevel = level}, slot);
         }},
        {"aux master knob",
         [&red](GraphicsContext& c, const QRectF& f, qreal level) {
             StyleKit::drawMasterKnob(c, {.frame = f, .masterKnobIndicatorColor = red, .knobTrackGlow = StyleKit::auxGlow(), .chLevel = level});
         },
         [&red](KnobImageCache& images, GraphicsContext& c, const QRectF& f, qreal level, KnobImageCache::KnobSlot& slot) {
             images.drawMasterKnob(
                 c, {.frame = f, .masterKnobIndicatorColor = red, .knobTrackGlow = StyleKit::auxGlow(), .chLevel = level}, slot);
         }},
    };
    for (const Case& c : cases) {
        KnobImageCache images;
        KnobImageCache::KnobSlot slot;
        for (const qreal level : kLevels) {
            const QImage drawn = canvas.draw([&](GraphicsContext& g) { c.exact(g, canvas.frame(), level); }, false);
            const QImage copied = canvas.draw([&](GraphicsContext& g) { c.cached(images, g, canvas.frame(), level, slot); }, true);
            EXPECT_LE(largestDifference(drawn, copied), 4) << c.name << " at " << level << ", " << size << "pt x" << ratio;
        }
        EXPECT_EQ(images.sizesKept(), 1) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(SizesAndRatios, KnobImageCacheTest,
                         ::testing::Combine(::testing::Values(200.0, 90.0), ::testing::Values(1.0, 2.0)));

// Where a copy would not look like the drawing, the drawing is drawn; the
// sizes kept stay within the budget, the newest always kept.
TEST(KnobImageCache, DrawsTheDrawingWhereCopiesWouldDifferAndStaysWithinItsBudget)
{
    const KnobCanvas canvas(90, 1);
    const ChannelKnobArgs args{canvas.frame(), ResizingBehavior::Fit, StyleKit::volumeGlow(), 100};
    KnobImageCache images(1);
    KnobImageCache::KnobSlot slot;
    const QImage halfDrawn = canvas.draw([&](GraphicsContext& c) { c.setAlpha(0.5); StyleKit::drawChannelKnob(c, args); }, false);
    const QImage halfCopied = canvas.draw([&](GraphicsContext& c) { c.setAlpha(0.5); images.drawChannelKnob(c, args, slot); }, true);
    EXPECT_LE(largestDifference(halfDrawn, halfCopied), 4);
    EXPECT_EQ(images.sizesKept(), 0);

    for (const qreal side : {90.0, 91.0, 92.0}) {
        const ChannelKnobArgs sized{{20, 20, side, side}, ResizingBehavior::Fit, StyleKit::volumeGlow(), 100};
        (void)canvas.draw([&](GraphicsContext& c) { images.drawChannelKnob(c, sized, slot); }, true);
        EXPECT_EQ(images.sizesKept(), 1) << side;
    }
}

// The grips and ends made ahead, in idle moments, come from the drawing the
// knob was drawn with (here the aux master's colour and glow) and stop short
// of the budget.
TEST(KnobImageCache, PicturesMadeAheadLookLikeTheDrawingAndStayWithinTheBudget)
{
    const KnobCanvas canvas(90, 1);
    const QColor red = StyleKit::auxIndicator();
    auto args = [&](qreal level) {
        return MasterKnobArgs{.frame = canvas.frame(), .masterKnobIndicatorColor = red, .knobTrackGlow = StyleKit::auxGlow(),
                              .chLevel = level};
    };
    KnobImageCache images;
    KnobImageCache::KnobSlot slot;
    (void)canvas.draw([&](GraphicsContext& c) { images.drawMasterKnob(c, args(100), slot); }, true);
    int slices = 0;
    while (images.makeMissingPictures(std::chrono::seconds(1)))
        ASSERT_LT(++slices, 300);
    EXPECT_EQ(images.picturesMissing(), 0);
    for (const qreal level : {3.0, 57.6, 181.0, 250.0}) {
        const QImage drawn = canvas.draw([&](GraphicsContext& g) { StyleKit::drawMasterKnob(g, args(level)); }, false);
        const QImage copied = canvas.draw([&](GraphicsContext& g) { images.drawMasterKnob(g, args(level), slot); }, true);
        EXPECT_LE(largestDifference(drawn, copied), 4) << level;
    }

    const qint64 budget = images.bytes() / 2;
    KnobImageCache bounded(budget);
    KnobImageCache::KnobSlot boundedSlot;
    (void)canvas.draw([&](GraphicsContext& c) { bounded.drawMasterKnob(c, args(100), boundedSlot); }, true);
    ASSERT_LT(bounded.bytes(), budget);
    while (bounded.makeMissingPictures(std::chrono::seconds(1)))
        ASSERT_LE(bounded.bytes(), budget);
    EXPECT_LE(bounded.bytes(), budget);
    EXPECT_EQ(bounded.sizesKept(), 1);
}

// A knob in motion, once its frame has spent the budget, is shown with
// stand-ins for what is missing; the idle moments make those first, and a
// knob at rest is drawn exactly whatever the budget.
TEST(KnobImageCache, KnobsInMotionShowStandInsOnlyUntilTheirPicturesAreMade)
{
    const KnobCanvas canvas(90, 2);
    auto args = [&](qreal level) { return ChannelKnobArgs{canvas.frame(), ResizingBehavior::Fit, StyleKit::volumeGlow(), level}; };
    auto exact = [&](qreal level) {
        return canvas.draw([&](GraphicsContext& g) { StyleKit::drawChannelKnob(g, args(level)); }, false);
    };
    KnobImageCache images;
    images.setFrameBudget(std::chrono::microseconds(0));
    KnobImageCache::KnobSlot slot;
    auto frame = [&](qreal level, bool moving) {
        images.beginFrame();
        slot.setMoving(moving);
        return canvas.draw([&](GraphicsContext& g) { images.drawChannelKnob(g, args(level), slot); }, true);
    };

    // The first grip of a size is made; its track's end then no longer fits the frame.
    EXPECT_GT(largestDifference(exact(100), frame(100, true)), 4);
    EXPECT_TRUE(slot.showsStandIn());
    // A grip step never made stands in as the nearest one made.
    (void)frame(180, true);
    EXPECT_TRUE(slot.showsStandIn());
    EXPECT_LE(largestDifference(exact(180), frame(180, false)), 4);
    EXPECT_FALSE(slot.showsStandIn());

    // The end shown without its picture is the first the idle moments make.
    EXPECT_TRUE(images.makeMissingPictures(std::chrono::microseconds(1)));
    EXPECT_LE(largestDifference(exact(100), frame(100, true)), 4);
    EXPECT_FALSE(slot.showsStandIn());
}

} // namespace
} // namespace kestrow
