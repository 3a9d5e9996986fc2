/*
 * Pins down the drawing rules of GraphicsContext by painting small scenes into images and reading
 * single pixels: shadows, transparency layers, dashes, gradients, clipping and saved state. Points
 * and lengths are in user units, and the main suite runs at pixel ratios 1 and 2, so a result that
 * depends on the device scale fails in one of them. Two tests compare whole ways of drawing
 * instead: the same scene placed elsewhere by the painter, and a cached drawing against the direct
 * one.
 */
#include "RenderedImage.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::near;
using test::RenderedImage;

QPainterPath rect(qreal x, qreal y, qreal w, qreal h)
{
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}

QPainterPath circle(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

class GraphicsContextTest : public ::testing::TestWithParam<qreal> {
protected:
    qreal ratio() const { return GetParam(); }
};

TEST_P(GraphicsContextTest, ShadowOffsetIgnoresTheTransform)
{
    // The square is scaled by 2 but its shadow moves 20 points, not 40.
    const RenderedImage r({120, 40}, ratio(), [](GraphicsContext& c) {
        c.scale(2, 2);
        // A blur of 0 gives the shadow hard edges, so it can be sampled as a flat colour.
        c.setShadow({Qt::blue, {20, 0}, 0});
        c.setFillColor(Qt::red);
        c.fillPath(rect(0, 0, 10, 10));
    });
    EXPECT_TRUE(near(r.at(10, 10), Qt::red));
    EXPECT_TRUE(near(r.at(30, 10), Qt::blue));
    // An offset scaled by 2 would put the shadow at 40 to 60 and colour this point.
    EXPECT_TRUE(near(r.at(45, 10), Qt::transparent));
}

TEST_P(GraphicsContextTest, BlurredShadowFadesOutsideTheShape)
{
    const RenderedImage r({100, 100}, ratio(), [](GraphicsContext& c) {
        c.setShadow({Qt::black, {0, 0}, 20});
        c.setFillColor(Qt::white);
        c.fillPath(rect(30, 30, 40, 40));
    });
    EXPECT_TRUE(near(r.at(50, 50), Qt::white));
    // This point and the two after it lie 3, 12 and 28 points above the top edge at y 30: dense,
    // fainter, then past the shadow's reach.
    const int nearEdge = r.at(50, 27).alpha();
    const int farther = r.at(50, 18).alpha();
    EXPECT_GT(nearEdge, farther);
    EXPECT_GT(farther, 0);
    EXPECT_EQ(r.at(50, 2).alpha(), 0);
}

TEST_P(GraphicsContextTest, TransparencyLayerCompositesOverlapsOnce)
{
    const RenderedImage r({60, 20}, ratio(), [](GraphicsContext& c) {
        c.setAlpha(0.5);
        c.beginTransparencyLayer();
        c.setFillColor(Qt::red);
        c.fillPath(rect(0, 0, 40, 20));
        // Overlaps the first square from 20 to 40. Painted straight to the image at alpha 0.5,
        // that part would reach 0.5 + 0.5 * 0.5 = 0.75.
        c.fillPath(rect(20, 0, 40, 20));
        c.endTransparencyLayer();
        // the state of the beginning is back: alpha 0.5 again
        c.setFillColor(Qt::blue);
        c.fillPath(rect(0, 0, 1, 1));
    });
    EXPECT_EQ(r.at(10, 10), r.at(30, 10)); // overlap no denser
    EXPECT_NEAR(r.at(30, 10).alphaF(), 0.5, 0.02);
    // Blue at 0.5 over the layer's 0.5 gives 0.75. If ending the layer left alpha at 1, this would
    // be 1.
    EXPECT_NEAR(r.at(0.5, 0.5).alphaF(), 0.75, 0.03);
}

TEST_P(GraphicsContextTest, LayerCastsItsShadowOnceAndDrawsInsideWithoutOne)
{
    const RenderedImage r({100, 40}, ratio(), [](GraphicsContext& c) {
        c.setShadow({Qt::blue, {50, 0}, 0});
        c.beginTransparencyLayer();
        c.setFillColor(Qt::red);
        c.fillPath(rect(0, 0, 20, 20));
        c.endTransparencyLayer();
    });
    EXPECT_TRUE(near(r.at(10, 10), Qt::red));
    EXPECT_TRUE(near(r.at(60, 10), Qt::blue));
}

TEST_P(GraphicsContextTest, DashLengthsAreInUserUnits)
{
    const RenderedImage r({200, 40}, ratio(), [](GraphicsContext& c) {
        QPainterPath line;
        line.moveTo(0, 20);
        line.lineTo(200, 20);
        c.setStrokeColor(Qt::green);
        c.setLineWidth(10);
        // QPen measures dashes in pen widths, where 30 would mean 300 points at width 10. Here the
        // dash must end at x 30. The gap outlasts the line, so there is a single dash.
        c.setLineDash(0, {30, 1000});
        c.strokePath(line);
        // a zero-length dash with round caps leaves a dot
        QPainterPath second;
        second.moveTo(150, 20);
        second.lineTo(190, 20);
        c.setLineCap(Qt::RoundCap);
        // The cap's radius is half the line width, 5, so the dot covers 145 to 155.
        c.setLineDash(0, {0, 1000});
        c.strokePath(second);
    });
    EXPECT_TRUE(near(r.at(25, 20), Qt::green));
    EXPECT_TRUE(near(r.at(40, 20), Qt::transparent));
    EXPECT_TRUE(near(r.at(148, 20), Qt::green));
    EXPECT_TRUE(near(r.at(170, 20), Qt::transparent));
}

TEST_P(GraphicsContextTest, RadialGradientRunsBetweenTwoCirclesAndExtendsBothWays)
{
    const RenderedImage r({100, 100}, ratio(), [](GraphicsContext& c) {
        // The gradient carries on past both circles, so the clip sets how far it paints.
        c.clipToRect({0, 0, 100, 100});
        c.drawRadialGradient({{0, Qt::white}, {1, Qt::black}}, {40, 50}, 10, {50, 50}, 45);
    });
    EXPECT_TRUE(near(r.at(40, 50), Qt::white));   // inside the start circle
    EXPECT_TRUE(near(r.at(36, 47), Qt::white));
    EXPECT_TRUE(near(r.at(1, 1), Qt::black));     // beyond the end circle
    // On this side the circle at t reaches x = 50 + 45t, so x 70 is t = 0.44, with red near 142.
    // The wide limits ask for a blend, not an exact shade.
    const QColor between = r.at(70, 50);
    EXPECT_GT(between.red(), 20);
    EXPECT_LT(between.red(), 235);
}

TEST_P(GraphicsContextTest, LinearGradientFillsOnlyTheClip)
{
    const RenderedImage r({100, 100}, ratio(), [](GraphicsContext& c) {
        c.clipToRect({10, 10, 50, 50});
        // The colours change between y 20 and 40 while the clip runs from 10 to 60, so the strips
        // above and below take the end colours.
        c.drawLinearGradient({{0, Qt::red}, {1, Qt::blue}}, {0, 20}, {0, 40});
    });
    EXPECT_TRUE(near(r.at(30, 12), Qt::red));
    EXPECT_TRUE(near(r.at(30, 58), Qt::blue));
    EXPECT_TRUE(near(r.at(70, 30), Qt::transparent));
}

TEST_P(GraphicsContextTest, InnerShadowLiesInsideOnTheSideAwayFromTheOffset)
{
    const RenderedImage r({100, 100}, ratio(), [](GraphicsContext& c) {
        const QPainterPath disc = circle({50, 50}, 40);
        c.setFillColor(Qt::white);
        c.fillPath(disc);
        c.fillInnerShadow(disc, {Qt::black, {-12, 6}, 4});
    });
    // offset left and down: the band is along the right and top of the inside
    EXPECT_LT(r.at(87, 50).red(), 128);
    EXPECT_GT(r.at(15, 50).red(), 200);
    EXPECT_GT(r.at(50, 50).red(), 200);
    EXPECT_EQ(r.at(97, 97).alpha(), 0); // nothing outside
}

TEST_P(GraphicsContextTest, SaveRestoreAndLeavesThePainterAsFound)
{
    QImage image(QSize(40, 40) * ratio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Gives the painter a transform, clip and opacity that differ from the defaults, so that
    // resetting them instead of restoring them is noticed.
    painter.translate(3, 4);
    painter.setClipRect(0, 0, 30, 30);
    painter.setOpacity(0.8);
    const QTransform transform = painter.worldTransform();
    {
        // The inner scope destroys the context before the painter's state is compared.
        GraphicsContext c(painter);
        c.save();
        c.scale(3, 3);
        c.clipToRect({0, 0, 2, 2});
        c.setAlpha(0.2);
        c.setShadow({Qt::black, {1, 1}, 3});
        c.beginTransparencyLayer();
        c.fillPath(rect(0, 0, 5, 5));
        c.restore(); // a restore cannot cross the layer's beginning
        c.endTransparencyLayer();
        // Matches the save before the layer, which the restore inside the layer must not have used
        // up.
        c.restore();
        // Identity although the painter itself is moved by (3, 4): the user transform leaves out
        // what the painter brought along.
        EXPECT_EQ(c.userTransform(), QTransform());
    }
    EXPECT_EQ(painter.worldTransform(), transform);
    EXPECT_EQ(painter.clipBoundingRect(), QRectF(0, 0, 30, 30));
    EXPECT_DOUBLE_EQ(painter.opacity(), 0.8);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
}

TEST_P(GraphicsContextTest, ADrawingLooksTheSameWhereverThePainterPutsIt)
{
    // Shadows blurred at full, half and quarter resolution, a layer with a
    // shadow and an inner shadow.
    const auto draw = [](GraphicsContext& c) {
        c.save();
        c.setShadow({Qt::black, {-3, 2}, 4});
        c.setFillColor(Qt::white);
        c.fillPath(circle({30, 30}, 14));
        c.setShadow({Qt::blue, {5, 0}, 14});
        c.fillPath(rect(50, 10, 25, 30));
        c.setShadow({Qt::red, {0, 4}, 40});
        c.setAlpha(0.7);
        c.beginTransparencyLayer();
        c.setFillColor(Qt::green);
        c.fillPath(circle({40, 70}, 12));
        c.fillPath(circle({55, 70}, 12));
        c.endTransparencyLayer();
        c.restore();
        c.fillInnerShadow(circle({80, 75}, 15), {Qt::black, {-4, 3}, 6});
    };
    const RenderedImage atOrigin({100, 100}, ratio(), draw);
    // In pixels these offsets are odd at ratio 1 and not multiples of 4 at ratio 2, so a reduced
    // shadow bitmap aligned to the image rather than to the drawing would come out different.
    for (const QPoint offset : {QPoint(37, 21), QPoint(1, 3)}) {
        // Paints nothing and just supplies an empty image at the right ratio, large enough for 100
        // + 37 by 100 + 21.
        const RenderedImage moved({140, 130}, ratio(), [&](GraphicsContext&) {});
        QImage image = moved.image;
        {
            // The offset goes on the painter, not the context. Both are destroyed before the image
            // is read, the context first because it was made last.
            QPainter painter(&image);
            painter.translate(offset);
            GraphicsContext c(painter);
            draw(c);
        }
        const QRect placed(offset * ratio(), atOrigin.image.size());
        // Away from the edges, where the drawing at the origin is cut off.
        const int margin = 0;
        const QRect inner = QRect(QPoint(0, 0), atOrigin.image.size()).adjusted(margin, margin, -margin, -margin);
        EXPECT_LE(test::largestDifference(atOrigin.image.copy(inner), image.copy(inner.translated(placed.topLeft()))), 1)
            << offset.x() << "," << offset.y();
    }
}

INSTANTIATE_TEST_SUITE_P(PixelRatios, GraphicsContextTest, ::testing::Values(1.0, 2.0));

} // namespace
} // namespace kestrow

namespace kestrow {
namespace {

TEST(GraphicsContextCache, ACachedDrawingMatchesTheDrawingItself)
{
    const auto disc = [](GraphicsContext& c) {
        QPainterPath path;
        path.addEllipse(QPointF(20, 20), 12, 12);
        c.save();
        c.setShadow({Qt::blue, {0, 0}, 6});
        c.setFillColor(Qt::red);
        c.fillPath(path);
        c.restore();
    };
    for (const qreal ratio : {1.0, 2.0}) {
        const RenderedImage direct({100, 50}, ratio, [&](GraphicsContext& c) {
            // The fraction puts the drawing between pixels at either ratio: at 10.25 pixels for 1
            // and 20.5 for 2.
            c.translate(10.25, 5);
            disc(c);
            c.translate(50, 0);
            disc(c);
        });
        const RenderedImage cached({100, 50}, ratio, [&](GraphicsContext& c) {
            c.translate(10.25, 5);
            // The disc covers 8 to 32 of this box, leaving 8 points on each side for its shadow.
            c.drawCached(QStringLiteral("test disc"), {0, 0, 40, 40}, disc);
            c.translate(50, 0);
            c.drawCached(QStringLiteral("test disc"), {0, 0, 40, 40}, disc); // from the cache
        });
        // The two centres, then points 12.75 to their right, just past the radius of 12 and so in
        // the shadow, and last a blank one.
        for (const QPointF p : {QPointF(30, 25), QPointF(80, 25), QPointF(43, 25), QPointF(93, 25), QPointF(60, 45)}) {
            EXPECT_TRUE(near(direct.at(p.x(), p.y()), cached.at(p.x(), p.y()), 6))
                << p.x() << "," << p.y() << " x" << ratio;
        }
        // with an alpha in force the drawing goes straight through: shadow and shape each at half
        const RenderedImage faded({50, 50}, ratio, [&](GraphicsContext& c) {
            c.setAlpha(0.5);
            c.drawCached(QStringLiteral("test disc"), {0, 0, 40, 40}, disc);
        });
        // The shadow gives 0.5 and the disc over it 0.75. A finished bitmap faded as one piece
        // would give 0.5 instead.
        EXPECT_NEAR(faded.at(20, 20).alphaF(), 0.75, 0.03);
    }
}

} // namespace
} // namespace kestrow
