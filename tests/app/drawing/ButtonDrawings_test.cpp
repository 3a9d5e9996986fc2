/*
 * Draws the PAN, AUX, INTERCOM and PRESET button faces and the preset light strips into off-screen
 * images, then samples single pixels or compares whole images. The parameterised tests go through
 * render(), which gives a face a square frame filling the image, and run at two sizes and two
 * device-pixel ratios. The two plain tests build a RenderedImage themselves, one for a frame wider
 * than the face and one for strips that take no frame.
 */
#include "RenderedImage.h"
#include "drawing/StyleKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrow {
namespace {

using test::near;
using test::RenderedImage;

using Face = std::function<void(GraphicsContext&, const QRectF&)>;

// The result is the raw QImage, which is indexed in device pixels, not in points.
QImage render(const Face& face, qreal size, qreal ratio)
{
    return RenderedImage({size, size}, ratio, [&](GraphicsContext& c) { face(c, {0, 0, size, size}); }).image;
}

class ButtonDrawingTest : public ::testing::TestWithParam<std::tuple<qreal, qreal>> {};

TEST_P(ButtonDrawingTest, PressedFacesTakeTheIndicatorColour)
{
    const auto [size, ratio] = GetParam();
    struct Case {
        const char* name;
        Face face;
        bool green, red;
    };
    // PRESET gets a true flag too but expects neither colour, since that flag must not tint it.
    const Case cases[] = {
        {"PAN pressed", [](GraphicsContext& c, const QRectF& f) { StyleKit::drawPANButton(c, {f, ResizingBehavior::Fit, true}); }, true, false},
        {"PAN released", [](GraphicsContext& c, const QRectF& f) { StyleKit::drawPANButton(c, {f, ResizingBehavior::Fit, false}); }, false, false},
        {"AUX pressed", [](GraphicsContext& c, const QRectF& f) { StyleKit::drawAUXButton(c, {f, ResizingBehavior::Fit, true}); }, false, true},
        {"INTERCOM pressed", [](GraphicsContext& c, const QRectF& f) { StyleKit::drawINTERCOMButton(c, {f, ResizingBehavior::Fit, true}); }, false, true},
        {"PRESET", [](GraphicsContext& c, const QRectF& f) { StyleKit::drawPRESETButton(c, {f, ResizingBehavior::Fit, true}); }, false, false},
    };
    for (const Case& c : cases) {
        // pixelColor takes device pixels, so the ratio joins the factor below: at size 60 and
        // ratio 2 it is 0.6, and (100, 70) becomes pixel (60, 42).
        const QImage image = render(c.face, size, ratio);
        // the cap, between the dot and the groove, 30 units from the centre
        const QColor cap = image.pixelColor((QPointF(100, 70) * (size / 200 * ratio)).toPoint());
        // A colour needs one strong channel and two weak ones, so a light grey with all three
        // above 150 counts as neither.
        const bool green = cap.green() > 150 && cap.red() < 100 && cap.blue() < 100;
        const bool red = cap.red() > 150 && cap.green() < 100 && cap.blue() < 100;
        EXPECT_EQ(green, c.green) << c.name << " " << size << " x" << ratio << " " << qPrintable(cap.name());
        EXPECT_EQ(red, c.red) << c.name << " " << size << " x" << ratio << " " << qPrintable(cap.name());
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << c.name; // the corner stays clear
    }
}

TEST_P(ButtonDrawingTest, FlagsOfOtherButtonsChangeNothing)
{
    const auto [size, ratio] = GetParam();
    const auto aux = [](bool own, bool pan) {
        // Copies own and pan, because the returned face runs after this call's parameters are
        // gone.
        return [=](GraphicsContext& c, const QRectF& f) { StyleKit::drawAUXButton(c, {f, ResizingBehavior::Fit, own, pan}); };
    };
    const auto intercom = [](bool own, bool pan) {
        return [=](GraphicsContext& c, const QRectF& f) { StyleKit::drawINTERCOMButton(c, {f, ResizingBehavior::Fit, own, pan}); };
    };
    const auto preset = [](bool pan) {
        return [=](GraphicsContext& c, const QRectF& f) { StyleKit::drawPRESETButton(c, {f, ResizingBehavior::Fit, pan}); };
    };
    EXPECT_EQ(render(aux(true, false), size, ratio), render(aux(true, true), size, ratio));
    // Released AUX and INTERCOM must match to the pixel, even with different pan flags.
    EXPECT_EQ(render(aux(false, false), size, ratio), render(intercom(false, true), size, ratio));
    EXPECT_EQ(render(aux(true, true), size, ratio), render(intercom(true, false), size, ratio));
    EXPECT_EQ(render(preset(false), size, ratio), render(preset(true), size, ratio));
    // PRESET's cap is white 2/3 where the released faces use 0.667: one grey at eight bits
    EXPECT_EQ(render(aux(false, false), size, ratio), render(preset(false), size, ratio));
}

INSTANTIATE_TEST_SUITE_P(SizesAndRatios, ButtonDrawingTest,
                         ::testing::Combine(::testing::Values(200.0, 60.0), ::testing::Values(1.0, 2.0)));

TEST(ButtonDrawing, FitIntoAWideFrameCentresTheFace)
{
    const RenderedImage r({400, 200}, 1, [](GraphicsContext& c) {
        StyleKit::drawPANButton(c, {{0, 0, 400, 200}, ResizingBehavior::Fit, true});
    });
    // Fit keeps the 200-unit face at scale 1 and leaves (400 - 200) / 2 = 100 points on either
    // side, so the cap sample moves to x 200 and x 20 falls in the empty margin.
    EXPECT_GT(r.at(200, 70).green(), 150);
    EXPECT_EQ(r.at(20, 100).alpha(), 0);
}

TEST(PresetLights, OneLightLitTheOthersOffWhiteAndNothingBetween)
{
    using Strip = void (*)(GraphicsContext&);
    const Strip strips[] = {&StyleKit::drawPresetLightOFF, &StyleKit::drawPresetLight1, &StyleKit::drawPresetLight2,
                            &StyleKit::drawPresetLight3, &StyleKit::drawPresetLight4};
    const qreal centres[] = {14.5, 87.5, 160.5, 230.5};
    const QColor offWhite = QColor::fromRgbF(1, 0.979f, 0.899f, 1);
    for (const qreal ratio : {1.0, 2.0}) {
        // The index into strips is also the number of the lit light; 0 is the OFF strip and
        // matches no light, because lights count from 1.
        for (int lit = 0; lit <= 4; ++lit) {
            const RenderedImage r({260, 40}, ratio, [&](GraphicsContext& c) { strips[lit](c); });
            for (int light = 1; light <= 4; ++light) {
                const QColor expected = light == lit ? StyleKit::volumeIndicator() : offWhite;
                EXPECT_TRUE(near(r.at(centres[light - 1], 14.5), expected, 2)) << "strip " << lit << " light " << light;
            }
            // Between the first two lights, right of the last one and below the row, the strip
            // must paint no background.
            EXPECT_EQ(r.at(50, 14.5).alpha(), 0);
            EXPECT_EQ(r.at(250, 14.5).alpha(), 0);
            EXPECT_EQ(r.at(100, 35).alpha(), 0);
        }
    }
}

} // namespace
} // namespace kestrow
