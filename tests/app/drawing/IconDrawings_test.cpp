/*
 * Checks the icon drawings by rendering each into its own image and reading one pixel at a place
 * where the geometry says what must be there: a mark, a halo, a gap or a cut-out. A single table
 * holds the drawing call, the point and the colour, and it runs at pixel ratios 1 and 2. Colours
 * are compared as seen over black, so partly transparent marks can be judged by their brightness.
 * A separate test compares a slider handle drawn in two different frames.
 */
#include "RenderedImage.h"
#include "drawing/StyleKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kestrow {
namespace {

using test::near;
using test::RenderedImage;

// Multiplying the channels by alpha gives what the colour adds over black: red at alpha 128
// becomes a red of 128, and full transparency becomes 0 in the three colour channels.
QColor overBlack(const QColor& c) { return QColor::fromRgba(qPremultiply(c.rgba())); }

struct PixelCase {
    const char* name;
    // Size of the image in points, separate from the frame handed to the drawing. It must be large
    // enough to contain the sample point.
    QSizeF size;
    std::function<void(GraphicsContext&)> draw;
    QPointF point;
    QColor expected; // as seen over black
    // Kept small inside flat areas and raised to 30 or 40 on outlines, thin strokes and edges,
    // where antialiasing mixes in the background.
    int tolerance;
};

class IconDrawingTest : public ::testing::TestWithParam<qreal> {};

TEST_P(IconDrawingTest, PaintsThePointsTheirGeometryNames)
{
    const qreal ratio = GetParam();
    const QColor red = StyleKit::auxIndicator();
    const QColor blue = StyleKit::volumeIndicator();
    const QColor grey(128, 128, 128); // white 1/2
    // Sample points follow from each drawing's own units. The exclamation bar spans x 66 to 73.5,
    // so 69.5 lies in it; at half size the same point is (34.75, 15). In the frame (10, 20, 160,
    // 160) the scale is 2 and the bar starts at 10 + 66 * 2 = 142. Logo points are divided by 16,
    // because 4096 units land on 256. Mixer points are divided by 10 or 5, because 1600 units land
    // on 160 or 320. When a shape moves, its point here has to move with it.
    const PixelCase cases[] = {
        // Wi-Fi outline at its default frame: ring (6, 14, 51, 51), bar (66, 14, 7.5, 37), point (66, 58, 7, 7), dot (28.5, 51.5, 6, 6)
        {"ring's left edge", {80, 80}, [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c); }, {6, 39.5}, red, 40},
        {"exclamation bar", {80, 80}, [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c); }, {69.5, 30}, red, 10},
        {"exclamation point", {80, 80}, [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c); }, {69.5, 61.5}, red, 10},
        {"Wi-Fi dot", {80, 80}, [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c); }, {31.5, 54.5}, blue, 10},
        {"no red at opacity 0", {80, 80}, [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c, {{0, 0, 80, 80}, 0}); },
         {69.5, 30}, Qt::transparent, 4},
        {"half red at opacity 0.5", {80, 80},
         [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c, {{0, 0, 80, 80}, 0.5}); }, {69.5, 30},
         QColor(255, 0, 0, 128), 6},
        // a halo outlines the marks and pulses with them; the marks stay red
        {"marks red inside their halo", {80, 80},
         [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c, {{0, 0, 80, 80}, 1, Qt::white}); }, {69.5, 30}, red, 10},
        {"halo beside the exclamation bar", {80, 80},
         [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c, {{0, 0, 80, 80}, 1, Qt::white}); }, {64.5, 30},
         Qt::white, 10},
        {"halo outside the ring", {80, 80},
         [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c, {{0, 0, 80, 80}, 1, Qt::white}); }, {3, 39.5},
         Qt::white, 40},
        {"no halo at opacity 0", {80, 80},
         [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c, {{0, 0, 80, 80}, 0, Qt::white}); }, {64.5, 30},
         Qt::transparent, 4},
        // the icon at half size is the default outline scaled by 0.5
        {"icon bar at half size", {40, 40},
         [](GraphicsContext& c) { StyleKit::drawWifiUnreachableIcon(c, {{0, 0, 40, 40}, ResizingBehavior::Fit, 1}); },
         {34.75, 15}, red, 10},
        // the outline drawn straight into (10, 20, 160, 160): bar (142, 48, 15.5, 74)
        {"outline at (10, 20, 160, 160)", {180, 180},
         [](GraphicsContext& c) { StyleKit::drawWifiUnreachableOutline(c, {{10, 20, 160, 160}, 1}); }, {149.75, 85}, red, 10},
        {"minimum brightness disc", {44, 44}, [](GraphicsContext& c) { StyleKit::drawMinimumBrightness(c); }, {22, 22}, grey, 4},
        {"minimum brightness ray", {44, 44}, [](GraphicsContext& c) { StyleKit::drawMinimumBrightness(c); }, {22, 11}, grey, 6},
        {"minimum brightness gap", {44, 44}, [](GraphicsContext& c) { StyleKit::drawMinimumBrightness(c); }, {22, 15.5}, Qt::transparent, 4},
        {"maximum brightness long ray", {44, 44}, [](GraphicsContext& c) { StyleKit::drawMaximumBrightness(c); }, {22, 7.5}, grey, 6},
        {"maximum brightness icon doubled into 88", {88, 88},
         [](GraphicsContext& c) { StyleKit::drawMaximumBrightnessIcon(c, {{0, 0, 88, 88}, ResizingBehavior::Fit}); }, {44, 44},
         grey, 4},
        {"checkmark corner", {80, 80}, [](GraphicsContext& c) { StyleKit::drawCheckmark(c); }, {28.98, 75}, Qt::white, 30},
        {"checkmark end", {80, 80}, [](GraphicsContext& c) { StyleKit::drawCheckmark(c); }, {69, 36}, Qt::white, 40},
        {"width handle bar on the left", {22, 44}, [](GraphicsContext& c) { StyleKit::drawRangeSliderWidthHandle(c); }, {1, 12}, Qt::white, 30},
        {"width handle bar on the right when on left", {22, 44},
         [](GraphicsContext& c) { StyleKit::drawRangeSliderWidthHandle(c, {.rangeSliderOrientationIsOnLeft = true}); }, {21, 12},
         Qt::white, 30},
        {"pan handle pole", {22, 44}, [](GraphicsContext& c) { StyleKit::drawRangeSliderPanHandle(c); }, {11, 30}, Qt::white, 40},
        // launch logo: badge colour left of the face, features black, registered sign in the badge colour
        {"logo badge", {4096 / 16.0, 4096 / 16.0},
         [](GraphicsContext& c) { StyleKit::drawJackLogo(c, {{0, 0, 256, 256}, ResizingBehavior::Fit, Qt::red}); },
         QPointF(600, 2047) / 16, Qt::red, 4},
        {"logo lips", {256, 256},
         [](GraphicsContext& c) { StyleKit::drawJackLogo(c, {{0, 0, 256, 256}, ResizingBehavior::Fit, Qt::red}); },
         QPointF(2019, 2630) / 16, Qt::black, 4},
        {"logo clip plate", {256, 256}, [](GraphicsContext& c) { StyleKit::drawJackLogoClip(c, {.frame = {0, 0, 256, 256}}); },
         QPointF(300, 300) / 16, Qt::white, 4},
        {"logo clip cuts the lips out", {256, 256}, [](GraphicsContext& c) { StyleKit::drawJackLogoClip(c, {.frame = {0, 0, 256, 256}}); },
         QPointF(2019, 2630) / 16, Qt::transparent, 4},
        // mixer outline: left side of the body at x 219, a knob ring at (371.16 - 76.27, 796.2)
        {"mixer body side", {160, 260}, [](GraphicsContext& c) { StyleKit::drawMixerOutline(c, {.frame = {0, 0, 160, 260}}); },
         {21.9, 130}, Qt::green, 10},
        {"mixer knob ring", {320, 520}, [](GraphicsContext& c) { StyleKit::drawMixerOutline(c, {.frame = {0, 0, 320, 520}}); },
         QPointF(294.89, 796.2) / 5, Qt::green, 10},
        {"mixer knob middle empty", {320, 520}, [](GraphicsContext& c) { StyleKit::drawMixerOutline(c, {.frame = {0, 0, 320, 520}}); },
         QPointF(371.16, 796.2) / 5, Qt::transparent, 4},
    };
    for (const PixelCase& c : cases) {
        // A fresh image for each row keeps one drawing from showing through in the next.
        const RenderedImage r(c.size, ratio, c.draw);
        const QColor seen = overBlack(r.at(c.point.x(), c.point.y()));
        // Both colours pass through the same conversion, so the table can give plain colours with
        // alpha, such as half red.
        EXPECT_TRUE(near(seen, overBlack(c.expected), c.tolerance))
            << c.name << " x" << ratio << ": " << qPrintable(seen.name(QColor::HexArgb));
    }
}

INSTANTIATE_TEST_SUITE_P(PixelRatios, IconDrawingTest, ::testing::Values(1.0, 2.0));

// The frame's size differs between the two drawings, 22 x 44 against 100 x 100, so a handle that
// scaled with its frame would not match after shifting.
TEST(IconDrawing, HandlesIgnoreTheFrameSizeAndMoveWithItsOrigin)
{
    // Returns the image by value, so it outlives the temporary that rendered it.
    const auto at = [](const QRectF& frame) {
        return RenderedImage({140, 140}, 1, [&](GraphicsContext& c) { StyleKit::drawRangeSliderWidthHandle(c, {.frame = frame}); }).image;
    };
    const QImage origin = at({0, 0, 22, 44});
    const QImage moved = at({10, 20, 100, 100});
    int worst = 0;
    // The window of 30 x 50 is larger than the 22 x 44 handle, so paint spilling over its right or
    // lower edge is compared too.
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 30; ++x) {
            // At ratio 1 a point is a pixel, so undoing the origin (10, 20) is a whole-pixel
            // shift.
            const QColor a = origin.pixelColor(x, y), b = moved.pixelColor(x + 10, y + 20);
            // Keeps the largest difference found so far, so a single bad pixel is enough to fail.
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.alpha() - b.alpha()), std::abs(a.green() - b.green())});
        }
    }
    EXPECT_LE(worst, 12); // glyph edges may differ by a shade
    // Two empty images would match perfectly; this makes sure that the handle was painted at all.
    EXPECT_GT(origin.pixelColor(1, 12).alpha(), 200);
}

} // namespace
} // namespace kestrow
