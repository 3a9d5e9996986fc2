/*
 * Checks how a stereo range slider turns width and pan into two edges, edges into thumb frames,
 * and drags into change reports. Setters and drags write the same edges, which the tests read back
 * through left(), right(), frames() and the reported values. Edges are fractions of the track, and
 * right minus left is 2 * width - 1, so a width below 0.5 means a reversed image. A drag runs
 * through begin(), move() and end(), and begin() must first accept the grip.
 */
#include "layout/RangeSliderModel.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using Model = RangeSliderModel;
using Thumb = Model::Thumb;
using SliderOrientation = Model::Orientation;
using Kind = Model::Change::Kind;

constexpr double sliderTolerance = 1e-9;
const QSizeF bounds(244, 66);   // a track of 200

void expectRect(const QRectF& actual, QRectF expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x(), expected.x(), sliderTolerance);
    EXPECT_NEAR(actual.y(), expected.y(), sliderTolerance);
    EXPECT_NEAR(actual.width(), expected.width(), sliderTolerance);
    EXPECT_NEAR(actual.height(), expected.height(), sliderTolerance);
}

TEST(RangeSliderModel, ANewSliderLaysItsThumbsOutOnTheTrack)
{
    const Model model;
    EXPECT_EQ(model.mode(), Model::Mode::mono);
    const Model::Frames f = model.frames(bounds);
    expectRect(f.track, {22, 22, 200, 22}, "track");
    // Each thumb meets its track point differently: left ends at it (40 + 22 = 62, which is 22 +
    // 0.2 * 200), right starts at it (182), and pan is centred on it (111 + 11 = 122).
    expectRect(f.left, {0.2 * 200, 22, 22, 44}, "left");
    expectRect(f.right, {0.8 * 200 + 22, 22, 22, 44}, "right");
    expectRect(f.pan, {0.5 * 200 + 11, 0, 22, 44}, "pan");
    EXPECT_NEAR(model.reportedWidth(), 0.8, sliderTolerance);
    EXPECT_NEAR(model.reportedPan(), 0.5, sliderTolerance);
}

// The value table: width and pan set from outside, and where the edges go.
TEST(RangeSliderModel, WidthAndPanSetTheEdges)
{
    struct Case {
        const char* name;
        std::function<void(Model&)> set;
        double left, right;
        SliderOrientation leftOrientation;
    };
    // The default edges 0.2 and 0.8 span 0.6, which lets the centre run from 0.15 to 0.85, so pan
    // 0 gives 0.15 - 0.3 = -0.15. At full width the span is 1 and a centre of 0.2 is moved to
    // 0.25, hence -0.25 and 0.75.
    const std::vector<Case> cases{
        {"a point image", [](Model& m) { m.setWidth(0.5); }, 0.5, 0.5, SliderOrientation::onLeft},
        {"fully reversed", [](Model& m) { m.setWidth(0); }, 1, 0, SliderOrientation::onRight},
        {"full width pulls the centre in from 0.2",
         [](Model& m) { m.setPan(0); m.setWidth(0.5); m.setCenter(0.2); m.setWidth(1); }, -0.25, 0.75, SliderOrientation::onLeft},
        {"pan to the left end", [](Model& m) { m.setPan(0); }, -0.15, 0.45, SliderOrientation::onLeft},
        {"pan to the right end", [](Model& m) { m.setPan(1); }, 0.55, 1.15, SliderOrientation::onLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        c.set(model);
        EXPECT_NEAR(model.left(), c.left, sliderTolerance);
        EXPECT_NEAR(model.right(), c.right, sliderTolerance);
        EXPECT_EQ(model.orientation(Thumb::left), c.leftOrientation);
        EXPECT_NE(model.orientation(Thumb::right), c.leftOrientation);
    }
    Model model;
    model.setPan(0);
    // The left edge is at -0.15 here, which would put the frame at x = -30; collapsing holds it at
    // 0.
    EXPECT_TRUE(model.isCollapsed(Thumb::left));
    EXPECT_NEAR(model.frames(bounds).left.x(), 0, sliderTolerance) << "a collapsed thumb stands at the track's end";
    EXPECT_NEAR(model.reportedPan(), 0, sliderTolerance);
    model.setWidth(0.3);
    model.setPan(0.7);
    EXPECT_NEAR(model.reportedWidth(), 0.3, sliderTolerance);
    EXPECT_NEAR(model.reportedPan(), 0.7, sliderTolerance);
}

// Dragging: mono takes only the pan thumb; the left thumb dragged past the
// right one reverses the image; the pan stops at its ends and reports 0.
TEST(RangeSliderModel, DragsMoveTheTakenThumb)
{
    Model mono;
    const Model::Frames f = mono.frames(bounds);
    EXPECT_FALSE(mono.begin(f.left.center(), bounds)) << "a width thumb in mono";
    EXPECT_TRUE(mono.begin(f.pan.center(), bounds));
    EXPECT_EQ(mono.taken(), Thumb::pan);
    std::optional<Model::Change> change = mono.move(f.pan.center() - QPointF(244, 0), bounds);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->kind, Kind::pan);
    EXPECT_NEAR(change->value, 0, sliderTolerance);
    EXPECT_NEAR(mono.center(), 0.15, sliderTolerance);
    mono.end();
    EXPECT_FALSE(mono.taken());

    Model stereo;
    stereo.setMode(Model::Mode::stereo);
    const QPointF grip = stereo.frames(bounds).left.center();
    ASSERT_TRUE(stereo.begin(grip, bounds));
    EXPECT_EQ(stereo.taken(), Thumb::left);
    // Pointer travel is divided by the full 244 of the bounds, not by the track's 200, so 0.7 *
    // 244 moves the edge by 0.7.
    change = stereo.move(grip + QPointF(0.7 * 244, 0), bounds);   // l from 0.2 to 0.9, past r = 0.8
    ASSERT_TRUE(change);
    EXPECT_EQ(change->kind, Kind::width);
    EXPECT_NEAR(stereo.left(), 0.9, sliderTolerance);
    EXPECT_EQ(stereo.orientation(Thumb::left), SliderOrientation::onRight);
    EXPECT_EQ(stereo.orientation(Thumb::right), SliderOrientation::onLeft);
    EXPECT_LT(change->value, 0.5);
    // This point asks for 0.2 + 0.9 = 1.1. The move is refused whole rather than clamped, so the
    // edge keeps 0.9.
    EXPECT_FALSE(stereo.move(grip + QPointF(0.9 * 244, 0), bounds)) << "past the track's end: dropped";
    EXPECT_NEAR(stereo.left(), 0.9, sliderTolerance);
}

} // namespace
} // namespace kestrow
