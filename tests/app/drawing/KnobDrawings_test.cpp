/*
 * Draws knobs into an offscreen image and judges single pixels: lit or unlit track at given
 * levels, the rim's grey, a clear margin round the frame, and a pot that leaves its context
 * unchanged. Sample points are given on the 340 x 340 canvas and scaled to the size drawn. The
 * parameterised test runs a table of draw functions, each paired with a point and the colour class
 * expected there; the other tests draw one fixed setup directly.
 */
#include "RenderedImage.h"
#include "drawing/KnobGeometry.h"
#include "drawing/StyleKit.h"

#include <gtest/gtest.h>

#include <QtMath>

#include <cmath>
#include <functional>

namespace kestrow {
namespace {

using test::RenderedImage;

enum class Expect { Volume, Pan, Link, Aux, Unlit };

// Judged as seen over black, so a faint glow does not pass for a lit track.
bool looksLike(const QColor& seen, Expect expect)
{
    // Premultiplying scales each channel by alpha, as a black backdrop would: a blue of 255 at
    // alpha 100 becomes 100 and fails the limit of 200.
    const QColor c = QColor::fromRgba(qPremultiply(seen.rgba()));
    switch (expect) {
    case Expect::Volume:
        return c.blue() > 200 && c.red() < 140 && c.green() > 90 && c.green() < 190;
    case Expect::Pan:
        return c.green() > 200 && c.red() < 90 && c.blue() < 90;
    case Expect::Link:
        return c.green() > 200 && c.blue() > 200 && c.red() < 90;
    case Expect::Aux:
        return c.red() > 200 && c.green() < 90 && c.blue() < 90;
    case Expect::Unlit:
        // Unlit means none of the lit hues, not dark: a light grey of 220 in each channel passes,
        // since its red is too high for the first two tests and its green for the third. The green
        // test leaves blue open, so it rules out the Link colour as well as Pan.
        return !(c.blue() > 200 && c.red() < 140) && !(c.green() > 200 && c.red() < 90) && !(c.red() > 200 && c.green() < 90);
    }
    // Reached only by a value outside the enum; each named case returns above.
    return false;
}

// Gives a point on the channel knob's track, an ellipse about (170, 246) that is wider than it is
// high. Since y grows downward, -90 is the top, at (170, 61), -120 lies to the left at about (56,
// 86), and -60 mirrors it on the right.
QPointF onIndicatorEllipse(qreal degrees)
{
    const qreal t = qDegreesToRadians(degrees);
    return {170 + 227.5 * std::cos(t), 246 + 185 * std::sin(t)};
}

// Gives a point on the master knob's circular track. Angles grow clockwise on screen: 180 is the
// left, 270 the top, and 380 is 20 degrees past the right-hand point, at about (292, 236). 170
// therefore lies a little below the left-hand point.
QPointF onMasterTrack(qreal degrees)
{
    const qreal t = qDegreesToRadians(degrees);
    return {170 + 130 * std::cos(t), 192 + 130 * std::sin(t)};
}

struct KnobCase {
    const char* name;
    std::function<void(GraphicsContext&, const QRectF&)> draw;
    QPointF canvasPoint; // on the 340 x 340 canvas
    Expect expect;
};

using Draw = void (*)(GraphicsContext&, const ChannelKnobArgs&);

std::function<void(GraphicsContext&, const QRectF&)> channelFace(Draw draw, const Shadow& glow, qreal level)
{
    // Captures by value, because the function runs after this call has returned and the caller's
    // glow may have been a temporary.
    return [=](GraphicsContext& c, const QRectF& frame) { draw(c, {frame, ResizingBehavior::Fit, glow, level}); };
}

std::function<void(GraphicsContext&, const QRectF&)> master(qreal level, const QColor& color = StyleKit::volumeIndicator(),
                                                          const Shadow& glow = StyleKit::volumeGlow())
{
    // The colour and glow are copied here too; a reference to a temporary argument would dangle by
    // the time the table is drawn.
    return [=](GraphicsContext& c, const QRectF& frame) {
        StyleKit::drawMasterKnob(c, {frame, ResizingBehavior::Fit, color, glow, level});
    };
}

class KnobDrawingTest : public ::testing::TestWithParam<std::tuple<qreal, qreal>> {};

// Each row draws a fresh image and samples one pixel. The volume rows show a band growing from the
// left, so 78 of 255 lights -120 but not -80. Pan grows from the top towards one side: 255 lights
// the right, 0 the left, and 127 leaves just a dot. Width at 255 lights both sides.
TEST_P(KnobDrawingTest, LightsTheTrackInProportionToTheLevel)
{
    const auto [size, ratio] = GetParam();
    const Draw volume = &StyleKit::drawChannelKnob;
    const Draw pan = &StyleKit::drawChannelPanKnob;
    const Draw width = &StyleKit::drawChannelWidthKnob;
    const Shadow& vg = StyleKit::volumeGlow();
    const KnobCase cases[] = {
        {"volume 78 lit near the left", channelFace(volume, vg, 78), onIndicatorEllipse(-120), Expect::Volume},
        {"volume 78 unlit past the top", channelFace(volume, vg, 78), onIndicatorEllipse(-80), Expect::Unlit},
        {"volume 255 lit near the right", channelFace(volume, vg, 255), onIndicatorEllipse(-60), Expect::Volume},
        {"volume 300 draws as 255", channelFace(volume, vg, 300), onIndicatorEllipse(-60), Expect::Volume},
        {"volume 0 leaves the left tip unlit", channelFace(volume, vg, 0), onIndicatorEllipse(-124), Expect::Unlit},
        // a negative level never lights the whole band
        {"volume -10 unlit at the top", channelFace(volume, vg, -10), onIndicatorEllipse(-90), Expect::Unlit},
        {"volume -10 unlit at the right", channelFace(volume, vg, -10), onIndicatorEllipse(-60), Expect::Unlit},
        {"pan 255 lit right", channelFace(pan, StyleKit::panGlow(), 255), onIndicatorEllipse(-60), Expect::Pan},
        {"pan 255 unlit left", channelFace(pan, StyleKit::panGlow(), 255), onIndicatorEllipse(-120), Expect::Unlit},
        {"pan 0 lit left", channelFace(pan, StyleKit::panGlow(), 0), onIndicatorEllipse(-120), Expect::Pan},
        {"pan 127 dot at the top", channelFace(pan, StyleKit::panGlow(), 127), onIndicatorEllipse(-90), Expect::Pan},
        {"pan 127 unlit beside it", channelFace(pan, StyleKit::panGlow(), 127), onIndicatorEllipse(-70), Expect::Unlit},
        {"width 255 lit right", channelFace(width, StyleKit::widthGlow(), 255), onIndicatorEllipse(-60), Expect::Link},
        {"width 255 lit left", channelFace(width, StyleKit::widthGlow(), 255), onIndicatorEllipse(-120), Expect::Link},
        {"master 78 lit on the left", master(78), onMasterTrack(180), Expect::Volume},
        {"master 78 unlit at the top", master(78), onMasterTrack(270), Expect::Unlit},
        {"master 255 lit at the right", master(255), onMasterTrack(380), Expect::Volume},
        {"master aux colour", master(255, StyleKit::auxIndicator(), StyleKit::auxGlow()), onMasterTrack(300), Expect::Aux},
        {"master 0 unlit above the left end", master(0), onMasterTrack(170), Expect::Unlit},
    };
    for (const KnobCase& c : cases) {
        const RenderedImage r({size, size}, ratio, [&](GraphicsContext& g) { c.draw(g, {0, 0, size, size}); });
        // The frame is square and starts at the origin, so Fit is a plain scale without an offset.
        // At 120 points the track's top (170, 61) is sampled at about (60, 21.5). The pixel ratio
        // is left out, as the position is in points.
        const QPointF p = c.canvasPoint * (size / 340);
        const QColor seen = r.at(p.x(), p.y());
        EXPECT_TRUE(looksLike(seen, c.expect)) << c.name << " at " << size << "pt x" << ratio << ": " << qPrintable(seen.name(QColor::HexArgb));
    }
}

// Four runs: 340 draws the canvas one to one, 120 scales it down, each at both pixel ratios.
INSTANTIATE_TEST_SUITE_P(SizesAndRatios, KnobDrawingTest,
                         ::testing::Combine(::testing::Values(340.0, 120.0), ::testing::Values(1.0, 2.0)));

// A point well inside the track rim's outline, away from its antialiased edges.
QPointF insideTrackRim()
{
    const QPainterPath& rim = knob::channelTrackRim();
    const QRectF box = rim.boundingRect();
    // Scans row by row in half-unit steps and takes the first point that is inside the rim
    // together with its four neighbours 2 units away. Searching keeps the test valid if the rim's
    // shape moves.
    for (qreal y = box.top(); y < box.bottom(); y += 0.5) {
        for (qreal x = box.left(); x < box.right(); x += 0.5) {
            const QPointF p(x, y);
            bool deep = true;
            for (const QPointF step : {QPointF(2, 0), QPointF(-2, 0), QPointF(0, 2), QPointF(0, -2), QPointF(0, 0)})
                deep = deep && rim.contains(p + step);
            if (deep)
                return p;
        }
    }
    // A null point reports that no place was deep enough; the caller must test for it before
    // sampling.
    return {};
}

TEST(KnobDrawing, TrackRimIsTheDarkGreyOfOneThird)
{
    // The frame below is the canvas at its own size, so this point needs no scaling.
    const QPointF p = insideTrackRim();
    ASSERT_FALSE(p.isNull());
    for (const qreal ratio : {1.0, 2.0}) {
        const RenderedImage r({340, 340}, ratio, [](GraphicsContext& c) {
            StyleKit::drawChannelKnob(c, {{0, 0, 340, 340}, ResizingBehavior::Fit, Shadow{Qt::transparent, {}, 0}, 0});
        });
        const QColor seen = r.at(p.x(), p.y());
        // One third of 255 is 85; the margin of 2 allows for rounding.
        EXPECT_NEAR(seen.red(), 85, 2) << "x" << ratio << " " << qPrintable(seen.name());
        EXPECT_EQ(seen.red(), seen.green());
        EXPECT_EQ(seen.alpha(), 255);
    }
}

// Whatever the pot casts stays inside its own rectangle, at small sizes too,
// where a shadow's blur is large beside the drawing.
TEST(KnobDrawing, NothingIsDrawnOutsideTheKnobsFrame)
{
    // Leaves 24 points free on each side of the knob, room in which a stray shadow would show.
    const QRectF frame(24, 24, 48, 48);
    for (const qreal level : {0.0, 100.0, 255.0}) {
        const RenderedImage r({96, 96}, 2, [&](GraphicsContext& c) {
            StyleKit::drawChannelKnob(c, {frame, ResizingBehavior::Fit, Shadow{Qt::transparent, {}, 0}, level});
        });
        // Holds the highest alpha found outside the frame, so a single faintly tinted pixel is
        // enough to fail.
        int darkest = 0;
        for (int y = 0; y < r.image.height(); ++y) {
            for (int x = 0; x < r.image.width(); ++x) {
                // Pixels are halved into points because the ratio is 2. The half point of slack is
                // one pixel for edge smoothing: pixel 47 maps to 23.5 and is skipped, while 46
                // maps to 23 and must be clear.
                if (!frame.adjusted(-0.5, -0.5, 0.5, 0.5).contains(QPointF(x, y) / 2))
                    darkest = std::max(darkest, qAlpha(r.image.pixel(x, y)));
            }
        }
        EXPECT_EQ(darkest, 0) << "level " << level;
    }
}

TEST(KnobDrawing, PotIsDrawnAboutItsOriginAndLeavesTheContextAsFound)
{
    const RenderedImage r({340, 340}, 1, [](GraphicsContext& c) {
        // Undoing the translation restores this transform only if the pot left no scale, rotation
        // or shift behind.
        const QTransform before = c.userTransform();
        c.translate(170, 170);
        StyleKit::drawChannelKnobPot(c);
        c.translate(-170, -170);
        EXPECT_EQ(c.userTransform(), before);
        // colours and line settings set inside did not leak: a default fill is black
        QPainterPath probe;
        // Filled without setting a colour, so a fill colour left over from the pot would show at
        // (2, 2), which is sampled below.
        probe.addRect(0, 0, 4, 4);
        c.fillPath(probe);
    });
    const QColor centre = r.at(170, 170);
    EXPECT_GT(centre.alpha(), 250);
    EXPECT_LT(centre.red(), 120); // a dark pot
    EXPECT_EQ(r.at(2, 2), QColor(Qt::black));
    EXPECT_EQ(r.at(339, 5).alpha(), 0);
}

} // namespace
} // namespace kestrow
