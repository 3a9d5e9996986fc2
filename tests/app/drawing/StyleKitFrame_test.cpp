/*
 * Pins the numbers that drawings are built from: where a canvas lands in a target, how two colours
 * mix, what the palette's glows are made of and how a scoped canvas moves the painter. The first
 * four tests call functions and compare the results with fixed values. The last needs a live
 * painter but draws no shape: a DrawingCanvas acts on the context it is given, and its effect is
 * read back from the context's transform.
 */
#include "drawing/ColorMix.h"
#include "drawing/DrawingCanvas.h"
#include "drawing/StyleKit.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

struct ResizeCase {
    ResizingBehavior behavior;
    QRectF canvas;
    QRectF target;
    QRectF expected;
};

TEST(ResizingRule, MapsTheCanvasIntoTheTarget)
{
    // For 80 x 80 into 40 x 20 the axis scales are 0.5 and 0.25. Fit takes the smaller, giving 20
    // x 20 at x = (40 - 20) / 2 = 10; fill takes the larger, giving 40 x 40 at y = (20 - 40) / 2 =
    // -10. Center keeps the size, so its origin goes negative when the canvas is the larger.
    const ResizeCase cases[] = {
        {ResizingBehavior::Fit, {0, 0, 80, 80}, {0, 0, 40, 20}, {10, 0, 20, 20}},
        {ResizingBehavior::Fill, {0, 0, 80, 80}, {0, 0, 40, 20}, {0, -10, 40, 40}},
        {ResizingBehavior::Stretch, {0, 0, 80, 80}, {0, 0, 40, 20}, {0, 0, 40, 20}},
        {ResizingBehavior::Center, {0, 0, 80, 80}, {0, 0, 40, 20}, {-20, -30, 80, 80}},
        {ResizingBehavior::Fit, {0, 0, 340, 340}, {100, 50, 170, 170}, {100, 50, 170, 170}},
        {ResizingBehavior::Stretch, {0, 0, 200, 200}, {0, 0, 400, 200}, {0, 0, 400, 200}},
        {ResizingBehavior::Fill, {0, 0, 340, 340}, {0, 0, 340, 340}, {0, 0, 340, 340}},
        {ResizingBehavior::Center, {0, 0, 340, 274}, {0, 0, 160, 80}, {-90, -97, 340, 274}},
        // the zero rectangle gives the canvas back, not centred
        {ResizingBehavior::Fill, {0, 0, 340, 274}, {0, 0, 0, 0}, {0, 0, 340, 274}},
        // a value no caller should send is treated as fit
        {static_cast<ResizingBehavior>(7), {0, 0, 80, 80}, {0, 0, 40, 20}, {10, 0, 20, 20}},
    };
    for (const ResizeCase& c : cases) {
        const QRectF r = resizedFrame(c.behavior, c.canvas, c.target);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << static_cast<int>(c.behavior);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9) << static_cast<int>(c.behavior);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << static_cast<int>(c.behavior);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << static_cast<int>(c.behavior);
    }
}

TEST(ResizingRule, RawValuesOutsideTheFourGiveNoBehaviour)
{
    // 0 and 3 are the ends of the accepted range, 4 and -1 the values just outside it. Here a bad
    // value gives an empty optional, whereas resizedFrame falls back to fit.
    EXPECT_EQ(resizingBehaviorFromRaw(0), ResizingBehavior::Fit);
    EXPECT_EQ(resizingBehaviorFromRaw(3), ResizingBehavior::Center);
    EXPECT_FALSE(resizingBehaviorFromRaw(4).has_value());
    EXPECT_FALSE(resizingBehaviorFromRaw(-1).has_value());
}

TEST(ColorMix, BlendsEveryComponentIncludingAlpha)
{
    struct Case {
        QColor a, b;
        qreal fraction;
        float r, g, bl, al;
    };
    const QColor cream = QColor::fromRgbF(1, 0.94f, 0.817f, 1);
    // The fraction is the weight of the second colour: halfway from black to a blue of 0.817 is
    // 0.4085. Alpha is mixed in the same way, on its own, as the last row shows.
    const Case cases[] = {
        {Qt::black, cream, 0.5, 0.5f, 0.47f, 0.4085f, 1},
        {Qt::black, cream, 0, 0, 0, 0, 1},
        {Qt::black, cream, 1, 1, 0.94f, 0.817f, 1},
        {QColor(), Qt::black, 0.5, 0.5f, 0.5f, 0.5f, 1}, // unreadable counts as white
        {QColor::fromRgbF(0, 0, 0, 0), QColor::fromRgbF(1, 1, 1, 1), 0.25, 0.25f, 0.25f, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        const QColor m = mixed(c.a, c.b, c.fraction);
        // QColor keeps 16 bits a channel, so a component read back may be off by about 0.00001.
        EXPECT_NEAR(m.redF(), c.r, 1e-4);
        EXPECT_NEAR(m.greenF(), c.g, 1e-4);
        EXPECT_NEAR(m.blueF(), c.bl, 1e-4);
        EXPECT_NEAR(m.alphaF(), c.al, 1e-4);
    }
}

TEST(StyleKitPalette, GlowsAreTheirBaseColourAtThreeQuartersWithBlur18)
{
    struct Case {
        const Shadow& glow;
        const QColor& base;
    };
    const Case cases[] = {
        {StyleKit::volumeGlow(), StyleKit::volumeIndicator()},
        {StyleKit::panGlow(), StyleKit::panIndicator()},
        {StyleKit::widthGlow(), StyleKit::linkIndicator()},
        {StyleKit::auxGlow(), StyleKit::auxIndicator()},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.glow.color.alphaF(), 0.75, 1e-4);
        // rgb() reports every colour as opaque, so the glow's 0.75 alpha does not disturb this
        // comparison.
        EXPECT_EQ(c.glow.color.rgb(), c.base.rgb());
        EXPECT_EQ(c.glow.offset, QPointF(0, 0));
        EXPECT_EQ(c.glow.blurRadius, 18);
    }
    EXPECT_EQ(StyleKit::widthGlow().color.rgb(), QColor(Qt::cyan).rgb());
    // Each call must give the same object, not a fresh copy; the table above also keeps references
    // to what the accessors return.
    EXPECT_EQ(&StyleKit::volumeGlow(), &StyleKit::volumeGlow());
    EXPECT_NEAR(StyleKit::volumeIndicator().greenF(), 0.552, 1e-4);
    EXPECT_NEAR(StyleKit::disconnectedMixerIconColor().redF(), 0.672, 1e-4);
}

TEST(DrawingCanvas, MapsTheCanvasAndScalesShadowsByTheSmallerAxis)
{
    struct Case {
        QRectF frame;
        ResizingBehavior resizing;
        QTransform expected;
        qreal shadowScale;
    };
    // The canvas is 340 x 340. Stretched into 340 x 170 it scales by 1 across and 0.5 down, and a
    // shadow, which has one scale for both axes, takes the 0.5.
    const Case cases[] = {
        {{100, 50, 170, 170}, ResizingBehavior::Fit, QTransform(0.5, 0, 0, 0.5, 100, 50), 0.5},
        {{0, 0, 340, 170}, ResizingBehavior::Stretch, QTransform(1, 0, 0, 0.5, 0, 0), 0.5},
        {{0, 0, 340, 340}, ResizingBehavior::Center, QTransform(), 1},
    };
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    GraphicsContext context(painter);
    for (const Case& c : cases) {
        // The canvas changes the context only while it lives: the inner block ends it, and the
        // transform must then be what it was, or each case would start from the one before.
        const QTransform before = context.userTransform();
        {
            DrawingCanvas canvas(context, {340, 340}, c.frame, c.resizing);
            EXPECT_EQ(context.userTransform(), c.expected);
            EXPECT_DOUBLE_EQ(canvas.shadowScale(), c.shadowScale);
        }
        EXPECT_EQ(context.userTransform(), before);
    }
}

} // namespace
} // namespace kestrow
