/*
 * Runs tables of inputs through the helpers that turn a progress value into a fill and round a
 * frame's size, with weight on the awkward inputs.
 */
#include "drawing/ProgressArtwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrow::drawing {
namespace {

TEST(ProgressArtwork, ProgressIsDrawnAsAFiniteFractionOfOne)
{
    struct Case {
        double progress;
        double drawn;
        double level;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The level follows 599 - 600 * drawn, so 0.5 gives 299 and full progress -1. Infinity counts
    // as no progress, unlike 1.7, which is cut to 1.
    const Case cases[] = {
        {0, 0, 599},  {0.5, 0.5, 299}, {1, 1, -1},  {1.7, 1, -1},
        {-0.2, 0, 599}, {nan, 0, 599},  {inf, 0, 599}, {-inf, 0, 599},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(progress::drawableProgress(c.progress), c.drawn) << c.progress;
        EXPECT_DOUBLE_EQ(progress::fillLevel(c.progress), c.level) << c.progress;
    }
}

TEST(ProgressArtwork, FramesSnapTheirSizeNotTheirOrigin)
{
    struct Case {
        QRectF frame;
        QRectF snapped;
    };
    // Halves round up, 100.5 to 101, and a negative width is normalised: 100 - 40 puts the left
    // edge at 60.
    const Case cases[] = {
        {{10.25, 20.75, 100.5, 50.25}, {10.25, 20.75, 101, 50}},
        {{0, 0, 99.5, 0.5}, {0, 0, 100, 1}},
        {{0, 0, 100.49, 0.49}, {0, 0, 100, 0}},
        {{100, 50, -40, 30}, {60, 50, 40, 30}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progress::snappedFrame(c.frame), c.snapped) << c.frame.width();
}

} // namespace
} // namespace kestrow::drawing
