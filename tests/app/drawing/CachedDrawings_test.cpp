#include "RenderedImage.h"
#include "drawing/StyleKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrow {
namespace {

using test::largestDifference;
using test::RenderedImage;

using Drawing = std::function<void(GraphicsContext&, const QRectF&)>;

// The drawing in a frame a quarter of its size in from the image's corner,
// so that glows and shadows land inside.
QImage render(const Drawing& draw, qreal size, qreal ratio, bool caching)
{
    return RenderedImage({size * 1.5, size * 1.5}, ratio, [&](GraphicsContext& c) {
               c.setCachingEnabled(caching);
               draw(c, {size / 4, size / 4, size, size});
           }).image;
}

class CachedDrawingTest : public ::testing::TestWithParam<std::tuple<qreal, qreal>> {};

// Faces, sheens and turned grip shadows come from caches; what they draw must
// be what the drawing itself draws, but for the rounding of premultiplied
// copies and of a resampled edge.
TEST_P(CachedDrawingTest, LooksLikeTheDrawingItself)
{
    const auto [size, ratio] = GetParam();
    const Shadow& glow = StyleKit::volumeGlow();
    struct Case {
        const char* name;
        Drawing draw;
    };
    auto channelKnob = [&](qreal level) {
        return [&glow, level](GraphicsContext& c, const QRectF& f) { StyleKit::drawChannelKnob(c, {f, ResizingBehavior::Fit, glow, level}); };
    };
    auto masterKnob = [&](qreal level) {
        return [&glow, level](GraphicsContext& c, const QRectF& f) {
            StyleKit::drawMasterKnob(c, {.frame = f, .knobTrackGlow = glow, .chLevel = level});
        };
    };
    const Case cases[] = {
        {"channel knob at 0", channelKnob(0)},
        {"channel knob at 1", channelKnob(1)},
        {"channel knob at 78.5", channelKnob(78.5)},
        {"channel knob at 127.5", channelKnob(127.5)},
        {"channel knob at 254", channelKnob(254)},
        {"channel knob at 255", channelKnob(255)},
        {"pan knob at 200", [](GraphicsContext& c, const QRectF& f) { StyleKit::drawChannelPanKnob(c, {f, ResizingBehavior::Fit, StyleKit::panGlow(), 200}); }},
        {"master knob at 0", masterKnob(0)},
        {"master knob at 140", masterKnob(140)},
        {"master knob at 255", masterKnob(255)},
        {"PAN pressed", [](GraphicsContext& c, const QRectF& f) { StyleKit::drawPANButton(c, {f, ResizingBehavior::Fit, true}); }},
        {"PRESET", [](GraphicsContext& c, const QRectF& f) { StyleKit::drawPRESETButton(c, {f}); }},
    };
    for (const Case& c : cases) {
        const QImage drawn = render(c.draw, size, ratio, false);
        render(c.draw, size, ratio, true); // fills the caches
        const QImage copied = render(c.draw, size, ratio, true);
        EXPECT_LE(largestDifference(drawn, copied), 4) << c.name << " at " << size << "pt x" << ratio;
    }
}

INSTANTIATE_TEST_SUITE_P(SizesAndRatios, CachedDrawingTest,
                         ::testing::Combine(::testing::Values(200.0, 90.0), ::testing::Values(1.0, 2.0)));

} // namespace
} // namespace kestrow
