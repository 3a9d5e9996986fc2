/*
 * Checks the device icons by where their ink lands and what colour it has. Each test draws into a
 * RenderedImage, then measures the painted box with inkBounds or reads single points with at().
 * Many expected positions start as coordinates on a 1600 by 2600 outline canvas and are mapped
 * into the rectangle that outline takes inside the 60 by 80 icon. The parameterised tests repeat
 * this at several scales and ratios; the plain ones cover clipping, resizing, context state and
 * translucent paint.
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

// Each drawing at two sizes (scale 1 and 2 of its canvas) and two device-pixel ratios.
class DeviceIconsTest : public test::SizeAndRatioTest {
protected:
    // Takes icon-canvas coordinates to points on the image. The device-pixel ratio stays out of
    // it, because inkBounds divides it away and at() is given points.
    QRectF scaled(const QRectF& r) const { return {r.x() * scale(), r.y() * scale(), r.width() * scale(), r.height() * scale()}; }
    QPointF scaled(QPointF p) const { return p * scale(); }
};

TEST_P(DeviceIconsTest, AudioSourcesIconKeepsItsInkAndColour)
{
    const QColor green = StyleKit::panIndicator();
    const RenderedImage r(QSizeF(60, 80) * scale(), ratio(), [&](GraphicsContext& c) {
        StyleKit::drawAudioSourcesIcon(c, {QRectF(0, 0, 60 * scale(), 80 * scale()), ResizingBehavior::Fit, green});
    });
    // inkBounds snaps to whole device pixels, so an edge can miss its exact place by a fraction of
    // a point.
    EXPECT_TRUE(sameBox(inkBounds(r.image), scaled(QRectF(QPointF(7.05, 24.02), QPointF(52.97, 59.06))), 0.6))
        << inkBounds(r.image).left() << " " << inkBounds(r.image).top() << " " << inkBounds(r.image).right() << " "
        << inkBounds(r.image).bottom();
    // The outline takes (5, 0, 50, 80) of the icon, so the shaft point (1063.5, 1349.5) lands near
    // (38.23, 41.52) at scale 1.
    const QPointF shaft = scaled(QPointF(5 + 1063.5 * 50 / 1600, 1349.5 * 80 / 2600));
    const QPointF insideRing = scaled(QPointF(5 + 635.0 * 50 / 1600, 1000.0 * 80 / 2600));
    EXPECT_TRUE(near(r.at(shaft.x(), shaft.y()), green));
    EXPECT_EQ(r.at(insideRing.x(), insideRing.y()).alpha(), 0);
}

TEST_P(DeviceIconsTest, MixerCardIconShowsTheWholeCard)
{
    const QColor grey = StyleKit::disconnectedMixerIconColor();
    const RenderedImage r(QSizeF(60, 80) * scale(), ratio(), [&](GraphicsContext& c) {
        StyleKit::drawMixerCardIcon(c, {QRectF(0, 0, 60 * scale(), 80 * scale()), ResizingBehavior::Fit, grey});
    });
    const QRectF ink = inkBounds(r.image);
    EXPECT_NEAR(ink.left(), 4.83 * scale(), 0.6);
    EXPECT_NEAR(ink.right(), 55.90 * scale(), 0.6);
    // The outline is placed 86 high on a canvas of 80, yet its ink ends inside: the plate's bottom
    // contour is at 2114.29 * 86 / 2600 = 69.93, and the outer part of the stroke brings it to
    // 70.51.
    EXPECT_NEAR(ink.bottom(), 70.51 * scale(), 0.6);
    // the plate's contour at the middle of its bottom edge
    const QPointF contour = scaled(QPointF(4 + 700.0 * 52 / 1600, 2114.29 * 86 / 2600));
    QColor painted = r.at(contour.x(), contour.y());
    EXPECT_GT(painted.alpha(), 120); // a stroke barely over a pixel wide at scale 1
    // The thin stroke covers its pixels only in part, so alpha is checked on its own and then made
    // opaque, leaving the colour to compare.
    painted.setAlpha(255);
    EXPECT_TRUE(near(painted, grey));
}

TEST_P(DeviceIconsTest, MixerIconPlacesTheOutlineStretched)
{
    const QColor green = StyleKit::panIndicator();
    const RenderedImage r(QSizeF(60, 80) * scale(), ratio(), [&](GraphicsContext& c) {
        StyleKit::drawMixerIcon(c, {QRectF(0, 0, 60 * scale(), 80 * scale()), ResizingBehavior::Fit, green});
    });
    // The outline's ink (201.5-1398.9, 316.1-2282.9 of its canvas) stretched into (2, -5, 56, 89).
    const QRectF expected(QPointF(2 + 201.5 * 56 / 1600, -5 + 316.1 * 89 / 2600),
                          QPointF(2 + 1398.9 * 56 / 1600, -5 + 2282.9 * 89 / 2600));
    // At scale 1 the expected box is about (9.05, 5.82)-(50.96, 73.1).
    EXPECT_TRUE(sameBox(inkBounds(r.image), scaled(expected), 0.8));
    const QPointF side = scaled(QPointF(2 + 218.84 * 56 / 1600, -5 + 1300.0 * 89 / 2600)); // the body's left side
    QColor painted = r.at(side.x(), side.y());
    EXPECT_GT(painted.alpha(), 120);
    painted.setAlpha(255);
    EXPECT_TRUE(near(painted, green));
}

INSTANTIATE_TEST_SUITE_P(SizesAndRatios, DeviceIconsTest,
                         ::testing::Combine(::testing::Values(1.0, 2.0), ::testing::Values(1.0, 2.0)));

TEST(DeviceIcons, MixerBehindTheCardStaysOffThePlate)
{
    // 400 points for 1600 canvas units, and 650 for 2600.
    const qreal s = 0.25;
    const RenderedImage r({400, 650}, 2, [&](GraphicsContext& c) {
        StyleKit::drawMixerCardOutline(c, {QRectF(0, 0, 400, 650), ResizingBehavior::Fit, Qt::black});
    });
    struct Point {
        QPointF canvas;
        bool painted;
    };
    // The mixer's body sides, placed at x = -38 + 0.66875 x: whole above the plate,
    // kept at the left beside the plate's corner down to y 1585.5, cut away elsewhere.
    const Point points[] = {
        {{885.6, 1000}, true},  {{108.35, 1000}, true}, {{108.35, 1500}, true},
        {{108.35, 1700}, false}, {{885.6, 1530}, false},
    };
    // The mixer outline's left side at x 218.84 goes to -38 + 0.66875 * 218.84 = 108.35 on the
    // card's canvas, which is read at 27.09 points.
    for (const Point& p : points)
        EXPECT_EQ(r.at(p.canvas.x() * s, p.canvas.y() * s).alpha() > 128, p.painted) << p.canvas.x() << "," << p.canvas.y();
}

TEST(DeviceIcons, ResizingPlacesTheIconCanvas)
{
    struct Case {
        ResizingBehavior resizing;
        QRectF frame;
        // Where the corner of the 60 by 80 canvas lands, before the translation below; scale is
        // its factor on each axis.
        QPointF origin;
        QSizeF scale;
    };
    // The icon's own ink at scale 1 is (7.05, 24.02)-(52.97, 59.06).
    const Case cases[] = {
        {ResizingBehavior::Fit, {0, 0, 120, 80}, {30, 0}, {1, 1}},
        {ResizingBehavior::Center, {0, 0, 120, 80}, {30, 0}, {1, 1}},
        {ResizingBehavior::Fill, {0, 0, 120, 80}, {0, -40}, {2, 2}},
        {ResizingBehavior::Stretch, {0, 0, 120, 80}, {0, 0}, {2, 1}},
        {ResizingBehavior::Fit, {10, 20, 30, 40}, {10, 20}, {0.5, 0.5}},
        {ResizingBehavior::Center, {10, 20, 30, 40}, {-5, 0}, {1, 1}},
        {ResizingBehavior::Stretch, {0, 0, 0, 0}, {0, 0}, {1, 1}},
    };
    // A 120 by 80 frame allows factors 2 and 1. Fit takes the smaller and centres at x (120 - 60)
    // / 2 = 30; Fill takes the larger, so the canvas is 160 high and starts at y (80 - 160) / 2 =
    // -40. An empty frame must leave the icon at its natural size.
    for (const Case& c : cases) {
        const RenderedImage r({160, 160}, 1, [&](GraphicsContext& g) {
            g.translate(20, 50); // keep the fill case's negative origin on the image
            StyleKit::drawAudioSourcesIcon(g, {c.frame, c.resizing, Qt::black});
        });
        const QRectF expected(QPointF(20 + c.origin.x() + 7.05 * c.scale.width(), 50 + c.origin.y() + 24.02 * c.scale.height()),
                              QPointF(20 + c.origin.x() + 52.97 * c.scale.width(), 50 + c.origin.y() + 59.06 * c.scale.height()));
        EXPECT_TRUE(sameBox(inkBounds(r.image), expected, 1.1)) << int(c.resizing) << " " << c.frame.width();
    }
}

TEST(DeviceIcons, DrawingsLeaveTheContextAsTheyFoundIt)
{
    const RenderedImage r({100, 100}, 2, [](GraphicsContext& c) {
        // Starting from a moved transform exposes a drawing that resets it to identity instead of
        // restoring it.
        c.translate(3, 4);
        const QTransform before = c.userTransform();
        StyleKit::drawMixerCardIcon(c, {QRectF(0, 0, 30, 40), ResizingBehavior::Stretch, Qt::red});
        StyleKit::drawAudioSourcesOutline(c, {QRectF(30, 0, 30, 40), ResizingBehavior::Fill, Qt::red});
        StyleKit::drawNoMixersFound(c, {QRectF(60, 0, 30, 40)});
        StyleKit::drawFirmwareUpdate(c, {QRectF(0, 50, 30, 30), 0.5});
        EXPECT_EQ(c.userTransform(), before);
        // clip, alpha and fill colour are the caller's again: a plain fill lands whole
        QPainterPath square;
        // With the translation still in force the square covers (63, 64)-(83, 84), and the check
        // below reads its middle. A red fill left behind by an icon would show there instead of
        // black.
        square.addRect(60, 60, 20, 20);
        c.fillPath(square);
    });
    EXPECT_TRUE(near(r.at(73, 74), Qt::black));
}

TEST(DeviceIcons, TranslucentColourPaintsFillAndStrokeSeparately)
{
    const QColor halfBlack(0, 0, 0, 128);
    const RenderedImage r({160, 260}, 1, [&](GraphicsContext& c) {
        StyleKit::drawAudioSourcesOutline(c, {QRectF(0, 0, 160, 260), ResizingBehavior::Fit, halfBlack});
    });
    // The ring is one paint; the shaft's edge gets its fill and its stroke.
    const int ring = r.at(8.3, 135).alpha();
    const int shaftEdge = r.at(120, 125.3).alpha();
    // Where fill and stroke overlap, half black over half black gives 1 - (127 / 255)^2, about
    // 0.75 or alpha 192; painting both as one shape would leave 128.
    EXPECT_NEAR(ring, 128, 12);
    EXPECT_GT(shaftEdge, 170);
}

} // namespace
} // namespace kestrow
