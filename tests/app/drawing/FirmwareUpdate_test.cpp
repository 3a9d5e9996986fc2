/*
 * Renders the firmware update faces and the progress badge into images, then checks sampled pixels
 * and the box around what was painted. One table drives the four faces over several frames and
 * pixel ratios. The badge is sampled over progress values inside and outside 0 to 1, then checked
 * for its clipping, for giving back the caller's fill colour and for how its 600 x 600 canvas
 * lands in a frame.
 */
#include "DrawingChecks.h"
#include "RenderedImage.h"

#include "drawing/StyleKit.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrow {
namespace {

using test::inkBounds;
using test::near;
using test::RenderedImage;
using test::sameBox;

using FaceDrawing = void (*)(GraphicsContext&, const QRectF&);

struct FaceCase {
    const char* name;
    FaceDrawing draw;
    QColor color;
    QPointF stem; // a point on a letter's stem, in frame fractions
};

const FaceCase kFaces[] = {
    {"stop", &StyleKit::drawFirmwareUpdateStopButton, StyleKit::auxIndicator(), {0.427, 0.52}},
    {"reboot", &StyleKit::drawFirmwareUpdateRebootButton, StyleKit::panIndicator(), {0.828, 0.52}},
    {"install", &StyleKit::drawFirmwareUpdateInstallButton, StyleKit::linkIndicator(), {0.1046, 0.5}},
    {"exit", &StyleKit::drawFirmwareUpdateExitButton, QColor(Qt::white), {0.552, 0.5}},
};

class FirmwareFacesTest : public ::testing::TestWithParam<std::tuple<QRectF, qreal>> {
protected:
    QRectF frame() const { return std::get<0>(GetParam()); }
    qreal ratio() const { return std::get<1>(GetParam()); }
    // In the frame (10, 20, 200, 100) the fraction (0.5, 0.2) becomes the image point (110, 40).
    QPointF in(QPointF fraction) const
    {
        return {frame().x() + fraction.x() * frame().width(), frame().y() + fraction.y() * frame().height()};
    }
};

TEST_P(FirmwareFacesTest, WordInsideARingInTheFaceColour)
{
    for (const FaceCase& face : kFaces) {
        // The 10 extra points leave room, right and below, for the square that shows which fill
        // colour the face left behind.
        const QSizeF size(frame().right() + 10, frame().bottom() + 10);
        const RenderedImage r(size, ratio(), [&](GraphicsContext& c) {
            face.draw(c, frame());
            // the face leaves its colour as the fill colour
            QPainterPath corner;
            corner.addRect(frame().right() + 2, frame().bottom() + 2, 6, 6);
            c.fillPath(corner);
        });
        auto colorAt = [&](QPointF fraction) {
            const QPointF p = in(fraction);
            return r.at(p.x(), p.y());
        };
        EXPECT_TRUE(near(colorAt(face.stem), face.color)) << face.name;
        EXPECT_TRUE(near(colorAt({0.029, 0.5}), face.color)) << face.name; // the ring's band
        EXPECT_EQ(colorAt({0.5, 0.2}).alpha(), 0) << face.name;              // between ring and word
        EXPECT_TRUE(near(r.at(frame().right() + 5, frame().bottom() + 5), face.color)) << face.name;
        // The extra square stretches this box to the right and bottom, so the comparison uses the
        // top and left edges.
        const QRectF ink = inkBounds(r.image);
        EXPECT_NEAR(ink.top(), in({0, 0.00333}).y(), 1.0) << face.name;
        // The stop ring starts a little further left than the others: at 2.26 against 3.25 in the
        // 600 wide frame.
        EXPECT_NEAR(ink.left(), in({face.draw == kFaces[0].draw ? 0.00377 : 0.00542, 0}).x(), 1.0) << face.name;
    }
}

// The second frame is neither square nor at the origin, so swapping width and height or dropping
// the offset shows up.
INSTANTIATE_TEST_SUITE_P(FramesAndRatios, FirmwareFacesTest,
                         ::testing::Combine(::testing::Values(QRectF(0, 0, 600, 600), QRectF(10, 20, 200, 100)),
                                            ::testing::Values(1.0, 2.0)));

struct ProgressCase {
    double progress;
    bool blueLow;  // below the glyph, near the disc's foot
    bool blueHigh; // above the glyph, near the disc's top
    bool ringShows;
};

class ProgressTest : public test::SizeAndRatioTest {
protected:
    qreal side() const { return 600 * scale(); }
};

TEST_P(ProgressTest, DiscFillsFromTheBottomOverATableOfFractions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1.7 must look like 1, and -0.3 and NaN like 0. NaN has its own row because ordered
    // comparisons with it are false, so a plain range check can let it through.
    const ProgressCase cases[] = {
        {0, false, false, true},   {0.5, true, false, true},  {1, true, true, false},
        {1.7, true, true, false},  {-0.3, false, false, true}, {nan, false, false, true},
    };
    // Sample points are written in canvas units; at a side of 300 the point (299, 560) is read at
    // (149.5, 280).
    const qreal s = side() / 600;
    for (const ProgressCase& c : cases) {
        const RenderedImage r({side(), side()}, ratio(), [&](GraphicsContext& g) {
            StyleKit::drawFirmwareUpdate(g, {QRectF(0, 0, side(), side()), c.progress});
        });
        auto colorAt = [&](qreal x, qreal y) { return r.at(x * s, y * s); };
        const QColor blue = StyleKit::volumeIndicator();
        // Both sides are booleans, so blue showing up too early fails just as missing blue does.
        EXPECT_EQ(near(colorAt(299, 560), blue), c.blueLow) << c.progress;
        EXPECT_EQ(near(colorAt(299, 40), blue), c.blueHigh) << c.progress;
        EXPECT_EQ(colorAt(299, 560).alpha() == 0, !c.blueLow) << c.progress;
        if (side() >= 600) { // the ring is 3 units wide
            EXPECT_EQ(near(colorAt(299, 1.5), Qt::black), c.ringShows) << c.progress;
        }
        // The headband stays grey until the level passes it; the chin turns black at 0.5.
        const QColor grey = QColor::fromRgbF(2 / 3.0, 2 / 3.0, 2 / 3.0);
        EXPECT_TRUE(near(colorAt(301.24, 101), c.blueHigh ? QColor(Qt::black) : grey)) << c.progress;
        EXPECT_TRUE(near(colorAt(300.5, 427), c.blueLow ? QColor(Qt::black) : grey)) << c.progress;
    }
}

INSTANTIATE_TEST_SUITE_P(SizesAndRatios, ProgressTest,
                         ::testing::Combine(::testing::Values(1.0, 0.5), ::testing::Values(1.0, 2.0)));

TEST(FirmwareUpdateProgress, ClipsToTheFrameWithItsSizeRounded)
{
    const RenderedImage r({130, 90}, 2, [](GraphicsContext& c) {
        c.setFillColor(Qt::red);
        // The size rounds to 101 x 50 while the origin keeps its fractions, so the badge runs from
        // (10.25, 20.75) to (111.25, 70.75).
        StyleKit::drawFirmwareUpdate(c, {QRectF(10.25, 20.75, 100.5, 50.25), 1.0});
        QPainterPath after; // the caller's fill colour is back
        after.addRect(120, 80, 8, 8);
        c.fillPath(after);
    });
    // Leaves out the red square at (120, 80), which would widen the box. The copy is measured in
    // pixels, hence the factor 2.
    QImage badge = r.image.copy(0, 0, 118 * 2, 78 * 2);
    EXPECT_TRUE(sameBox(inkBounds(badge), QRectF(10.25, 20.75, 101, 50), 0.5));
    EXPECT_TRUE(near(r.at(124, 84), Qt::red));
}

TEST(FirmwareUpdateProgress, PrimitivesMapTheirCanvasByTheResizingRule)
{
    struct Case {
        ResizingBehavior resizing;
        // Fit scales by 0.25, the smaller of 300/600 and 150/600, and centres: x is 10 + (300 -
        // 150) / 2 = 85. Fill scales by 0.5, so y is 20 + (150 - 300) / 2 = -55.
        QRectF badge; // where the 600 x 600 canvas lands
    };
    const Case cases[] = {
        {ResizingBehavior::Fit, {85, 20, 150, 150}},
        {ResizingBehavior::Fill, {10, -55, 300, 300}},
        {ResizingBehavior::Stretch, {10, 20, 300, 150}},
    };
    for (const Case& c : cases) {
        const RenderedImage r({400, 400}, 1, [&](GraphicsContext& g) {
            // Brings the top of the Fill badge from -55 to 45, inside the image.
            g.translate(0, 100);
            StyleKit::drawFirmwareUpdatePrimitives(g, {QRectF(10, 20, 300, 150), c.resizing, 1.0});
        });
        // At full progress the whole disc (598 of the 600 units) is blue.
        const qreal sx = c.badge.width() / 600, sy = c.badge.height() / 600;
        // For Fill the disc spans y 45 to 344 although the moved frame ends at 270, so the
        // primitives must not be clipped to their frame.
        const QRectF disc(c.badge.x(), c.badge.y() + 100, 598 * sx, 598 * sy);
        EXPECT_TRUE(sameBox(inkBounds(r.image), disc, 1.0)) << int(c.resizing);
    }
}

} // namespace
} // namespace kestrow
