/*
 * Renders the "no mixers found" illustration, its icon and two device icons, then checks the ink's
 * bounds and chosen pixels. Expected positions are written in canvas units, 1600 x 2600 for the
 * illustration and 600 x 600 for the icon, and scaled to the size drawn. The later tests cover how
 * the icon fits a frame and which image functions hand back a kept image or a new one.
 */
#include "DrawingChecks.h"
#include "RenderedImage.h"

#include "drawing/StyleKit.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::inkBounds;
using test::near;
using test::RenderedImage;
using test::sameBox;

class NoMixersFoundTest : public test::SizeAndRatioTest {
protected:
    QColor at(const RenderedImage& r, QPointF canvasPoint) const
    {
        // Turns canvas units into points only; the pixel ratio is not applied here.
        return r.at(canvasPoint.x() * scale(), canvasPoint.y() * scale());
    }
};

TEST_P(NoMixersFoundTest, IllustrationComposesItsControlsAtHalfStrength)
{
    const QColor grey = StyleKit::disconnectedMixerIconColor();
    const QSizeF size = QSizeF(1600, 2600) * scale();
    const RenderedImage r(size, ratio(), [&](GraphicsContext& c) {
        StyleKit::drawNoMixersFound(c, {QRectF(QPointF(0, 0), size)});
    });
    EXPECT_TRUE(sameBox(inkBounds(r.image), QRectF(QPointF(201.34, 316.64) * scale(), QPointF(1398.66, 2283.36) * scale()), 1.0));
    // The dot is at (-21.91, 466.95) about the mark's own origin, which puts that origin at (800,
    // 1300), the middle of the canvas.
    EXPECT_TRUE(near(at(r, {778.09, 1766.95}), grey)); // the question mark's dot
    EXPECT_TRUE(near(at(r, {218.84, 1300}), grey));    // the body's left side
    // A knob ring, and where a knob's dot overlaps that ring: one tone, half alpha.
    for (QPointF point : {QPointF(294.73, 796.70), QPointF(371, 715.2)}) {
        // Half strength must be applied to the controls as a group. Painting ring and dot at half
        // alpha one after the other would give 75 percent where they overlap, about 191, well
        // outside 128 plus or minus 14.
        const QColor c = at(r, point);
        EXPECT_NEAR(c.alpha(), 128, 14) << point.x() << "," << point.y();
        // The colour is rebuilt without its alpha, which was checked just before, so that it
        // compares with the opaque grey.
        EXPECT_TRUE(near(QColor(c.red(), c.green(), c.blue()), grey)) << point.x() << "," << point.y();
    }
    // Lies within the illustration's bounds, so a backing fill behind the controls would show
    // here.
    EXPECT_EQ(at(r, {500, 1250}).alpha(), 0);
}

TEST_P(NoMixersFoundTest, IconSetsTheIllustrationAboveItsTwoLines)
{
    // Dividing by 0.4 turns the shared scales into icon sizes: 0.2 gives 300 and 0.4 gives 600.
    const qreal side = 600 * scale() / 0.4; // 300 and 600 points
    const RenderedImage r({side, side}, ratio(), [&](GraphicsContext& c) {
        StyleKit::drawNoMixersFoundIcon(c, {QRectF(0, 0, side, side)});
    });
    const qreal s = side / 600;
    EXPECT_TRUE(sameBox(inkBounds(r.image), QRectF(QPointF(58.87 * s, 17.18 * s), QPointF(541.80 * s, 560.29 * s)), 1.0));
    EXPECT_TRUE(near(r.at(200.52 * s, 516.5 * s), StyleKit::disconnectedMixerIconColor())); // I of MIXERS
    EXPECT_EQ(r.at(300 * s, 542.5 * s).alpha(), 0);                                          // between the lines
}

INSTANTIATE_TEST_SUITE_P(SizesAndRatios, NoMixersFoundTest,
                         ::testing::Combine(::testing::Values(0.2, 0.4), ::testing::Values(1.0, 2.0)));

TEST(NoMixersFoundIcon, ResizingMapsTheSquareCanvas)
{
    struct Case {
        ResizingBehavior resizing;
        QRectF frame;
        QRectF canvasAt;
    };
    // Fit takes the smaller scale and centres: 300 x 150 holds a square of 150, 75 in from the
    // left. A negative width is the same frame written from its other edge. Fill takes the larger
    // scale, so a frame of no width still gets a 300 square, centred on x 10 and starting at -140.
    const Case cases[] = {
        {ResizingBehavior::Fit, {0, 0, 300, 150}, {75, 0, 150, 150}},
        {ResizingBehavior::Stretch, {0, 0, 300, 150}, {0, 0, 300, 150}},
        {ResizingBehavior::Fit, {600, 0, -300, 300}, {300, 0, 300, 300}},
        {ResizingBehavior::Fill, {10, 10, 0, 300}, {-140, 10, 300, 300}},
    };
    for (const Case& c : cases) {
        const RenderedImage r({800, 400}, 1, [&](GraphicsContext& g) {
            // Shifts the drawing so that the Fill case, which starts at -140, lands at 10 and its
            // ink is not cut off by the image's edge.
            g.translate(150, 50);
            StyleKit::drawNoMixersFoundIcon(g, {c.frame, c.resizing});
        });
        const qreal sx = c.canvasAt.width() / 600, sy = c.canvasAt.height() / 600;
        // For the Fill case the scale is 0.5, so the left edge of the ink is expected at 150 - 140
        // + 29.4, about 39.4.
        const QRectF expected(QPointF(150 + c.canvasAt.x() + 58.87 * sx, 50 + c.canvasAt.y() + 17.18 * sy),
                              QPointF(150 + c.canvasAt.x() + 541.80 * sx, 50 + c.canvasAt.y() + 560.29 * sy));
        EXPECT_TRUE(sameBox(inkBounds(r.image), expected, 1.0)) << int(c.resizing) << " " << c.frame.x();
    }
}

TEST(NoMixersFoundIcon, KeptImageIsMadeOncePerRatio)
{
    const QImage first = StyleKit::imageOfNoMixersFoundIcon(1);
    const QImage again = StyleKit::imageOfNoMixersFoundIcon(1);
    const QImage sharp = StyleKit::imageOfNoMixersFoundIcon(2);
    // A shared key shows that the second call returned the kept image; the other ratio needs an
    // image of its own, with twice the pixels each way.
    EXPECT_EQ(first.cacheKey(), again.cacheKey());
    EXPECT_NE(first.cacheKey(), sharp.cacheKey());
    EXPECT_EQ(first.size(), QSize(600, 600));
    EXPECT_EQ(sharp.size(), QSize(1200, 1200));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    for (const QImage& image : {first, sharp}) {
        const qreal r = image.devicePixelRatio();
        // pixelColor counts device pixels, so positions are multiplied by the ratio: x 200.52
        // becomes 401 at ratio 2.
        EXPECT_TRUE(near(image.pixelColor(int(200.52 * r), int(516.5 * r)), StyleKit::disconnectedMixerIconColor()));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
}

TEST(DeviceIconImages, AreDrawnAnewAtTheRatioAsked)
{
    const QImage a = StyleKit::imageOfAudioSourcesIcon(StyleKit::panIndicator(), 2);
    const QImage b = StyleKit::imageOfAudioSourcesIcon(StyleKit::panIndicator(), 2);
    // Different keys with equal pixels: each call draws a new image, and the drawing is
    // repeatable.
    EXPECT_NE(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), QSize(120, 160));
    EXPECT_EQ(a.devicePixelRatio(), 2);
    const QImage card = StyleKit::imageOfMixerCardIcon(QColor(0, 0, 255, 100), 1);
    EXPECT_EQ(card.size(), QSize(60, 80));
    EXPECT_LE(inkBounds(card, 0).bottom(), 71.5);
    // A translucent colour gives a translucent icon (denser only where paints overlap).
    int maxAlpha = 0;
    for (int y = 0; y < card.height(); ++y)
        for (int x = 0; x < card.width(); ++x)
            maxAlpha = std::max(maxAlpha, card.pixelColor(x, y).alpha());
    // One coat of alpha 100 stays at 100, two overlapping reach about 161 and three about 198, so
    // the upper limit leaves room for overlaps but not for an opaque icon.
    EXPECT_GT(maxAlpha, 90);
    EXPECT_LT(maxAlpha, 200);
}

} // namespace
} // namespace kestrow
