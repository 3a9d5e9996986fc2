/*
 * Checks the geometry of a surface with sixteen channel knobs, a master knob, four buttons, their
 * labels and the preset lights. controlSurfaceFrames picks a style, regular, wide or tall, from
 * the bounds and the device, then computes the frames in that style. The worked examples go
 * through pass, which has no margins, and the window sizes through desktopPass, which leaves room
 * for the channel labels. Expected values are mostly rebuilt step by step from the bounds, so a
 * changed rule shows up at the step it affects. The last test checks that ControlSurfaceLayout
 * hands these frames to its children.
 */
#include "LayoutProbe.h"
#include "layout/ControlSurfaceLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrow {
namespace {

using Style = ControlSurfaceLayoutStyle;
using Idiom = DeviceInformation::Idiom;
using Orientation = DeviceInformation::Orientation;

constexpr double tolerance = 1e-6;

// The trace adds the element's name to a failure. The checks don't stop at the first mismatch, so
// a wrong rectangle reports each side that is off.
void expectRect(const QRectF& actual, double x, double y, double w, double h, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x(), x, tolerance);
    EXPECT_NEAR(actual.y(), y, tolerance);
    EXPECT_NEAR(actual.width(), w, tolerance);
    EXPECT_NEAR(actual.height(), h, tolerance);
}

ControlSurfaceFrames pass(QRectF bounds, DeviceInformation device)
{
    // Both sets of margins stay empty, so the whole of the bounds is available.
    return controlSurfaceFrames({bounds, {}, {}}, device);
}

// The screen is as wide as the 600-point bounds used with it, which keeps those passes in the
// regular style.
const DeviceInformation uprightPad{Idiom::pad, Orientation::portrait, 600};

TEST(ControlSurfaceLayout, RegularWorkedExampleIsLimitedByHeight)
{
    const ControlSurfaceFrames f = pass({0, 0, 600, 800}, uprightPad);
    ASSERT_EQ(f.style, Style::regular);
    // The width allows (600 - 6) / 4 = 148.5. Taking the three gaps, a twelfth of that side and a
    // master knob of 1.3 times that side from the height leaves (800 - 6 - 12.375 - 193.05) / 4 =
    // 147.14375, and the smaller side is used.
    const double k = 147.14375;   // the height-limited side beats the width-limited 148.5
    const double m = 191.286875;
    // Centres the grid, the master knob and a twelfth of a knob in the height. The master knob is
    // 1.3 times the final side, not the width-limited one.
    const double y0 = (800 - (4 * k + 6 + m + k / 12)) / 2;
    EXPECT_NEAR(y0, 0.938073, 1e-6);
    expectRect(f.channelKnobs[0], 2.7125, y0, k, k, "knob 0");
    // Index 5 is the second column of the second row: one knob and one gap of 2 from the grid's
    // origin both ways.
    expectRect(f.channelKnobs[5], 151.85625, k + 2 + y0, k, k, "knob 5");
    expectRect(f.masterKnob, 204.3565625, 4 * k + 6 + y0, m, m, "master");
    // Two buttons fill the space between the grid's left edge and the master knob: (204.3565625 -
    // 2.7125) / 2. The other two start at the master knob's right edge.
    const double b = 100.82203125;
    const double buttonY = 4 * k + 6 + y0 + m / 2 - b / 2;
    EXPECT_NEAR(buttonY, 640.745495, 1e-6);
    const double xs[] = {2.7125, 103.53453125, 395.6434375, 496.46546875};
    for (int i = 0; i < 4; ++i)
        expectRect(f.buttons[static_cast<size_t>(i)], xs[i], buttonY, b, b, "button");

    // Taller bounds: the candidate (447.14375) is not smaller, so the width decides.
    const ControlSurfaceFrames tallBounds = pass({0, 0, 600, 2000}, uprightPad);
    EXPECT_NEAR(tallBounds.channelKnobs[0].width(), 148.5, tolerance);
    EXPECT_NEAR(tallBounds.masterKnob.width(), 193.05, tolerance);
}

TEST(ControlSurfaceLayout, WideWorkedExamplePutsTheMasterRightOfTheGrid)
{
    const ControlSurfaceFrames f = pass({0, 0, 800, 600}, {Idiom::pad, Orientation::landscapeLeft, 800});
    ASSERT_EQ(f.style, Style::wide);
    // h is (600 - 6) / 4 = 148.5, and the spacing unit is h / 6 divided by the four columns.
    const double k = 142.3125;   // h 148.5 less the spacing unit 6.1875
    expectRect(f.channelKnobs[0], 19.871875, 0, k, k, "knob 0");
    expectRect(f.channelKnobs[5], 164.184375, 144.3125, k, k, "knob 5");
    // 1.3 times k, one grid width of 4 * k + 6 to the right of the left margin, and centred on the
    // grid's height of 575.25 and not on the 600 points of the bounds.
    expectRect(f.masterKnob, 595.121875, 195.121875, 185.00625, 185.00625, "master");
    // Half of the 195.121875 points above the master knob, so two buttons fill the space above it
    // and two the same space below.
    const double b = 97.5609375;
    const double ys[] = {0, 97.5609375, 380.128125, 477.6890625};
    for (int i = 0; i < 4; ++i)
        expectRect(f.buttons[static_cast<size_t>(i)], 638.84453125, ys[i], b, b, "button");
}

TEST(ControlSurfaceLayout, TallWorkedExampleKeepsTheMasterKnobAndEveryButtonInside)
{
    const ControlSurfaceFrames f = pass({0, 0, 320, 560}, {Idiom::pad, Orientation::portrait, 400});
    ASSERT_EQ(f.style, Style::tall);
    // Eight rows with seven gaps of 2 give (560 - 14) / 8 = 68.25, less an eighth of the unit of
    // 5.6875.
    const double k = 67.5390625;
    expectRect(f.channelKnobs[0], 0, 0, k, k, "knob 0");
    // With two columns index 5 is the second knob of the third row. The columns touch, while the
    // rows keep their gap of 2.
    expectRect(f.channelKnobs[5], 67.5390625, 139.078125, k, k, "knob 5");
    // PAN, AUX, the master knob, PRESET and INTERCOM share the 560 points
    // with nine units of gaps (a unit is 68.25 / 12).
    const double unit = 68.25 / 12;
    const double column = 320 - 2 * k;
    // The divisor counts the four buttons as 1 each and the master knob as 1.3.
    const double b = (560 - 9 * unit) / 5.3;
    const double m = 1.3 * b;
    const double x = 2 * k + (column - b) / 2;
    expectRect(f.buttons[0], x, 0, b, b, "PAN");
    expectRect(f.buttons[1], x, b + unit, b, b, "AUX");
    expectRect(f.masterKnob, 2 * k + (column - m) / 2, 2 * b + 2 * unit, m, m, "master");
    // Five units separate the master knob from this button, against one between the other
    // neighbours.
    expectRect(f.buttons[2], x, 2 * b + m + 7 * unit, b, b, "PRESET");
    expectRect(f.buttons[3], x, 3 * b + m + 8 * unit, b, b, "INTERCOM");
    // The last label reaches half its height, k / 12 = 5.63, below its button. That fits in the
    // ninth unit of 5.69, which the stack leaves free at the bottom.
    EXPECT_LE(f.buttonLabels[3].bottom(), 560);
    expectRect(f.masterLabel, f.masterKnob.x(), f.masterKnob.bottom() - k / 6, m, k / 6, "master label");
    EXPECT_EQ(f.contentSize, QSizeF(320, 560));
}

// A tall surface too narrow for the stacked height: the buttons and the
// master knob take the column's width, and the stack stays inside.
TEST(ControlSurfaceLayout, ANarrowTallColumnLimitsTheButtonsToItsWidth)
{
    const ControlSurfaceFrames f = pass({0, 0, 300, 1000}, {Idiom::pad, Orientation::portrait, 400});
    ASSERT_EQ(f.style, Style::tall);
    // The knobs are about 121.97 wide, which leaves a column of about 56. The height alone would
    // allow buttons of about 171.
    const double column = 300 - 2 * f.channelKnobs[0].width();
    ASSERT_GT(column, 0);
    EXPECT_NEAR(f.buttons[0].width(), column, tolerance);
    // At this limit the master knob is no longer 1.3 times a button: both are as wide as the
    // column.
    EXPECT_NEAR(f.masterKnob.width(), column, tolerance);
    EXPECT_LE(f.buttonLabels[3].bottom(), 1000);
    EXPECT_GE(f.buttons[0].x(), 2 * f.channelKnobs[0].width() - tolerance);
}

TEST(ControlSurfaceLayout, StyleFollowsOrientationScreenWidthAndTheTallLimit)
{
    struct Case {
        const char* what;
        qreal width;
        Orientation orientation;
        qreal screenWidth;
        Style expected;
    };
    // Landscape at the full screen width gives wide. Any other orientation gives tall, but only
    // below 375 points and when narrower than the screen. Everything else is regular, so the cases
    // sit on both sides of each limit.
    const Case cases[] = {
        {"upright, narrower than the screen, exactly 375", 375.0, Orientation::portrait, 800, Style::regular},
        {"upright, narrower than the screen, 374.5", 374.5, Orientation::portrait, 800, Style::tall},
        {"upside down counts as upright", 300, Orientation::portraitUpsideDown, 800, Style::tall},
        {"upright and as wide as a narrow screen", 320, Orientation::portrait, 320, Style::regular},
        {"landscape, as wide as the screen", 1024, Orientation::landscapeRight, 1024, Style::wide},
        {"landscape, one point narrower", 1023, Orientation::landscapeLeft, 1024, Style::regular},
        {"landscape never goes tall", 300, Orientation::landscapeLeft, 1024, Style::regular},
        {"face up is not landscape", 1024, Orientation::faceUp, 1024, Style::regular},
        {"face down, narrow", 300, Orientation::faceDown, 1024, Style::tall},
        {"unknown orientation is not landscape", 1024, Orientation::unknown, 1024, Style::regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(controlSurfaceLayoutStyle(c.width, {Idiom::pad, c.orientation, c.screenWidth}), c.expected);
    }
}

// The room the program gives the surface.
ControlSurfaceFrames desktopPass(qreal width, qreal height)
{
    // The labels of the top row reach above their knobs, so margins that depend on the height are
    // passed along. The desktop device accepts any shape, and the style then follows the
    // proportions of the room.
    return controlSurfaceFrames({{0, 0, width, height}, channelLabelRoom(height), {}},
                                DeviceInformation::desktop({width + 385, height + 60}));
}

QRectF drawnExtent(const ControlSurfaceFrames& f)
{
    // Labels are included because they extend past their knobs and buttons. The preset lights are
    // not part of this extent.
    QRectF all = f.masterKnob | f.masterLabel;
    for (size_t i = 0; i < f.channelKnobs.size(); ++i)
        all |= f.channelKnobs[i] | f.channelLabels[i];
    for (size_t i = 0; i < f.buttons.size(); ++i)
        all |= f.buttons[i] | f.buttonLabels[i];
    return all;
}

// A window of any shape: growing the room in either direction never shrinks
// the knobs, the surface stays inside its room and fills it one way or the other.
TEST(ControlSurfaceLayout, DesktopKnobsGrowWithTheRoomAndFillIt)
{
    struct Sweep {
        const char* what;
        bool alongWidth;
        qreal fixed;
    };
    const Sweep sweeps[] = {
        {"wider, 500 high", true, 500}, {"wider, 700 high", true, 700}, {"wider, 1000 high", true, 1000},
        {"taller, 320 wide", false, 320}, {"taller, 640 wide", false, 640}, {"taller, 1500 wide", false, 1500},
    };
    for (const Sweep& sweep : sweeps) {
        SCOPED_TRACE(sweep.what);
        // Starts again for each sweep, since sides are only comparable while one dimension stays
        // fixed.
        qreal previous = 0;
        for (qreal grown = 240; grown <= 2600; grown += 3) {
            const qreal width = sweep.alongWidth ? grown : sweep.fixed;
            const qreal height = sweep.alongWidth ? sweep.fixed : grown;
            const ControlSurfaceFrames f = desktopPass(width, height);
            const qreal side = f.channelKnobs[0].width();
            // Names the size and style in a failure, which shows whether it happened where the
            // style changes.
            SCOPED_TRACE(testing::Message() << width << " x " << height << ", style " << int(f.style));
            // The assertions in this loop are fatal, so a broken rule stops at the first bad size
            // instead of reporting thousands of them.
            ASSERT_GE(side, previous - tolerance);
            previous = side;
            const QRectF extent = drawnExtent(f);
            ASSERT_TRUE(QRectF(0, 0, width, height).adjusted(-0.01, -0.01, 0.01, 0.01).contains(extent))
                << extent.x() << "," << extent.y() << " " << extent.width() << " x " << extent.height();
            // The proportions of the knobs let only one direction be the limit, so filling nine
            // tenths of either is enough. The height is counted without the top label room, taken
            // off twice.
            ASSERT_TRUE(extent.width() >= 0.9 * width || extent.height() >= 0.9 * (height - 2 * channelLabelRoom(height).top()))
                << extent.x() << "," << extent.y() << " " << extent.width() << " x " << extent.height();
        }
    }
}

// The smallest room of the regular and of the wide style for knobs of a side
// has knobs of that side; a little narrower or shorter, smaller ones; any room
// at least as large, of any shape, knobs at least as large. The wide style's
// is the shorter: it holds those knobs where the regular one's is too tall.
TEST(ControlSurfaceLayout, TheSmallestRoomForAKnobSide)
{
    // Both functions take a knob side and return a room, so one set of checks serves both styles.
    // desktopPass still picks the style itself.
    for (const auto& [style, smallestRoom] : {std::pair{"regular", &controlSurfaceMinimumSize},
                                              std::pair{"wide", &wideControlSurfaceMinimumSize}}) {
        for (const qreal side : {40.0, 90.0, 160.0, 260.0}) {
            SCOPED_TRACE(testing::Message() << style << ", " << side);
            const QSizeF room = smallestRoom(side);
            // Sends the room back through the layout: the side that comes out must be the side
            // that was asked for.
            EXPECT_NEAR(desktopPass(room.width(), room.height()).channelKnobs[0].width(), side, 1e-3);
            // One point less in either direction alone must already shrink the knobs, so the room
            // has no slack in width or height.
            EXPECT_LT(desktopPass(room.width() - 1, room.height()).channelKnobs[0].width(), side);
            EXPECT_LT(desktopPass(room.width(), room.height() - 1).channelKnobs[0].width(), side);
            // The large one-sided steps change the room's proportions enough to call for another
            // style, and that change must not cost any knob size either.
            for (const QSizeF grown : {QSizeF(1, 0), QSizeF(0, 1), QSizeF(600, 0), QSizeF(0, 1400), QSizeF(300, 300)}) {
                const ControlSurfaceFrames f = desktopPass(room.width() + grown.width(), room.height() + grown.height());
                EXPECT_GE(f.channelKnobs[0].width(), side - 1e-3) << grown.width() << " x " << grown.height();
            }
        }
    }
    for (const qreal side : {40.0, 90.0, 160.0, 260.0})
        EXPECT_LT(wideControlSurfaceMinimumSize(side).height(), controlSurfaceMinimumSize(side).height()) << side;
}

TEST(ControlSurfaceLayout, DesktopRoomTakesTheStyleOfTheLargestKnobs)
{
    EXPECT_TRUE(DeviceInformation::desktop({1200, 800}).anyShape);
    EXPECT_FALSE(uprightPad.anyShape);
    // Far wider than tall: the grid beside the master knob.
    EXPECT_EQ(desktopPass(1200, 500).style, Style::wide);
    // Near square: the master knob under the grid.
    EXPECT_EQ(desktopPass(640, 700).style, Style::regular);
    // A narrow column: two columns of knobs.
    EXPECT_EQ(desktopPass(320, 900).style, Style::tall);
    // Beside the device list of a wide window the regular grid no longer
    // takes the master knob of its width-limited side from the height.
    const ControlSurfaceFrames wideRoom = desktopPass(1980, 990);
    // Under the regular rule the width-limited side would be (1980 - 6) / 4 = 493.5. Taking a
    // master knob of 1.3 times that from the height would leave a side of only about 75, even
    // before the label margins.
    EXPECT_GT(wideRoom.channelKnobs[0].width(), 200);
}

TEST(ControlSurfaceLayout, WideGridDependsOnTheIdiomButItsMarginsCountFourKnobs)
{
    // The grid is given as columns, then rows; each pair holds sixteen knobs.
    EXPECT_EQ(channelKnobGrid(Style::regular, Idiom::other), (ChannelKnobGrid{4, 4}));
    EXPECT_EQ(channelKnobGrid(Style::wide, Idiom::pad), (ChannelKnobGrid{4, 4}));
    EXPECT_EQ(channelKnobGrid(Style::wide, Idiom::other), (ChannelKnobGrid{8, 2}));
    EXPECT_EQ(channelKnobGrid(Style::tall, Idiom::pad), (ChannelKnobGrid{2, 8}));

    const ControlSurfaceFrames f = pass({0, 0, 800, 400}, {Idiom::other, Orientation::landscapeLeft, 800});
    ASSERT_EQ(f.style, Style::wide);
    // Two rows with one gap give 199. The unit h / 6 is divided by the eight columns here, where
    // the 4 by 4 grid divides by four, so k is about 194.85.
    const double h = (400 - 2) / 2.0;
    const double k = h - h / 6 / 8;
    // Counts four knobs and three gaps although the row has eight knobs.
    const double x0 = (800 - 4 * k - 6 - 1.3 * k) / 2;
    expectRect(f.channelKnobs[0], x0, f.channelKnobs[0].y(), k, k, "knob 0");
    // In rows of eight, index 9 is the second knob of the second row.
    expectRect(f.channelKnobs[9], k + 2 + x0, k + 2 + f.channelKnobs[0].y(), k, k, "knob 9, second row");
    // The master knob does stand after all eight knobs and their seven gaps of 2.
    EXPECT_NEAR(f.masterKnob.x(), 8 * k + 14 + x0, tolerance);
}

TEST(ControlSurfaceLayout, ScrollOffsetTakesFromTheRoomAsEachStyleCountsIt)
{
    const DeviceInformation landscape{Idiom::pad, Orientation::landscapeLeft, 800};
    const DeviceInformation narrow{Idiom::pad, Orientation::portrait, 400};
    // Wide and tall: the whole offset leaves the available height.
    EXPECT_NEAR(pass({0, -20, 800, 600}, landscape).channelKnobs[0].width(),
                pass({0, 0, 800, 580}, landscape).channelKnobs[0].width(), tolerance);
    EXPECT_NEAR(pass({0, -20, 320, 560}, narrow).channelKnobs[0].width(),
                pass({0, 0, 320, 540}, narrow).channelKnobs[0].width(), tolerance);
    // Regular: half of it leaves the candidate side, all of it the top margin's room.
    const ControlSurfaceFrames shifted = pass({0, -20, 600, 800}, uprightPad);
    const double kw = 148.5;
    // The 10 is half of the offset of 20. The side comes to 578.575 / 4 = 144.64375.
    const double candidate = (800 - 10 - 6 - kw / 12 - 1.3 * kw) / 4;
    // Makes sure the height is the limit; otherwise the offset would not show in the knob's side.
    ASSERT_LT(candidate, kw);
    const double m = 1.3 * candidate;
    expectRect(shifted.channelKnobs[0], (600 - 4 * candidate - 6) / 2,
               (800 - 20 - (4 * candidate + 6 + m + candidate / 12)) / 2, candidate, candidate, "knob 0");
}

TEST(ControlSurfaceLayout, InsetsNarrowTheRegularKnobsAndLowerTheTallButtons)
{
    const ControlSurfaceFrames regular
        = controlSurfaceFrames({{0, 0, 600, 2000}, QMarginsF(10, 0, 20, 0), {}}, uprightPad);
    // At 2000 points high the width decides: 564 / 4 = 141.
    EXPECT_NEAR(regular.channelKnobs[0].width(), (600 - 10 - 20 - 6) / 4.0, tolerance);

    const ControlSurfaceFrames indicator
        = controlSurfaceFrames({{0, 0, 600, 800}, {}, QMarginsF(0, 8, 0, 4)}, uprightPad);
    // The second set of margins takes 8 + 4 = 12 from the height, while the width-limited side
    // stays 148.5. The result is 144.14375.
    EXPECT_NEAR(indicator.channelKnobs[0].width(), (800 - 12 - 6 - 148.5 / 12 - 1.3 * 148.5) / 4, tolerance);

    const ControlSurfaceFrames tall
        = controlSurfaceFrames({{0, 0, 320, 600}, QMarginsF(0, 30, 0, 10), {}}, {Idiom::pad, Orientation::portrait, 400});
    ASSERT_EQ(tall.style, Style::tall);
    EXPECT_EQ(tall.buttons[0].y(), 30);
    // The 30 and 10 points leave 560 of the 600, so the knobs match those of the tall worked
    // example.
    const double h = (600 - 40 - 14) / 8.0;
    EXPECT_NEAR(tall.channelKnobs[0].width(), h - h / 12 / 8, tolerance);
}

TEST(ControlSurfaceLayout, LabelsSitOnTheirCellsEdgesInEveryStyle)
{
    const struct {
        QRectF bounds;
        DeviceInformation device;
        bool labelsBelow;
    } passes[] = {
        {{0, 0, 600, 800}, uprightPad, false},
        {{0, 0, 800, 600}, {Idiom::pad, Orientation::landscapeLeft, 800}, false},
        {{0, 0, 320, 560}, {Idiom::pad, Orientation::portrait, 400}, true},
    };
    for (const auto& p : passes) {
        const ControlSurfaceFrames f = pass(p.bounds, p.device);
        SCOPED_TRACE(static_cast<int>(f.style));
        for (size_t i = 0; i < 16; ++i) {
            const QRectF& knob = f.channelKnobs[i];
            const double h = knob.height();
            // The tall style puts a channel's label on the lower edge of its knob, the other two
            // on the upper edge.
            const double edge = p.labelsBelow ? knob.bottom() : knob.top();
            // A sixth of the knob's height, centred on the edge. In the wide pass the top row
            // starts at y 0, so its labels begin about 11.86 above the bounds.
            expectRect(f.channelLabels[i], knob.x(), edge - h / 12, knob.width(), h / 6, "channel label");
        }
        const double l = f.channelLabels[0].height();
        for (size_t i = 0; i < 4; ++i) {
            const QRectF& button = f.buttons[i];
            // Button labels take their height from the channel labels, not from the buttons, and
            // are centred on the lower edge.
            expectRect(f.buttonLabels[i], button.x(), button.bottom() - l / 2, button.width(), l, "button label");
        }
        const QRectF& m = f.masterKnob;
        // Unlike the others, this label lies wholly inside its knob, with the two lower edges
        // together.
        expectRect(f.masterLabel, m.x(), m.bottom() - l, m.width(), l, "master label");
    }
}

TEST(ControlSurfaceLayout, PresetLightsFollowThePresetButtonsLabel)
{
    const ControlSurfaceFrames regular = pass({0, 0, 600, 800}, uprightPad);
    const QRectF p = regular.buttonLabels[2];
    // The label is centred on the button's lower edge, so one button height further up the lights
    // are centred on its upper edge.
    expectRect(regular.presetLights, p.x(), p.y() - regular.buttons[2].height(), p.width(), p.height(), "regular");
    EXPECT_TRUE(regular.presetLightsTransform.isIdentity());

    const ControlSurfaceFrames tall = pass({0, 0, 320, 560}, {Idiom::pad, Orientation::portrait, 400});
    const QRectF t = tall.buttonLabels[2];
    // The lights are three quarters as wide as the label and start an eighth of their own width in
    // from its left edge, which is 0.09375 of the label's width.
    expectRect(tall.presetLights, t.x() + 0.125 * 0.75 * t.width(), t.y() - tall.buttons[2].height(),
               0.75 * t.width(), t.height(), "tall");
    EXPECT_TRUE(tall.presetLightsTransform.isIdentity());

    const ControlSurfaceFrames wide = pass({0, 0, 800, 600}, {Idiom::pad, Orientation::landscapeLeft, 800});
    const QRectF w = wide.buttonLabels[2];
    // Two thirds of the label's width to the right and one and a half label heights up. This is
    // the frame before the transform is applied.
    expectRect(wide.presetLights, w.x() + w.width() / 1.5, w.y() - 1.5 * w.height(), w.width(), w.height(), "wide");
    // Stood on end and shrunk to three quarters.
    const QPointF turned = wide.presetLightsTransform.map(QPointF(1, 0));
    EXPECT_NEAR(turned.x(), 0, tolerance);
    EXPECT_NEAR(turned.y(), 0.75, tolerance);
}

TEST(ControlSurfaceLayout, IdenticalGeometryGivesIdenticalFrames)
{
    const ControlSurfaceFrames a = pass({0, 0, 777, 555}, {Idiom::pad, Orientation::landscapeLeft, 777});
    const ControlSurfaceFrames b = pass({0, 0, 777, 555}, {Idiom::pad, Orientation::landscapeLeft, 777});
    // Compared exactly, with no tolerance: a second pass must not depend on anything the first one
    // left behind.
    EXPECT_EQ(a.channelKnobs, b.channelKnobs);
    EXPECT_EQ(a.buttons, b.buttons);
    EXPECT_EQ(a.masterKnob, b.masterKnob);
    EXPECT_EQ(a.presetLights, b.presetLights);
}

TEST(ControlSurfaceLayout, LaysOutItsChildrenAtTheirElementsFrames)
{
    using test::ViewProbe;
    using Kind = ControlSurfaceElement::Kind;
    ViewProbe knob5{1}, master{2}, intercom{3}, preset{4}, stray{5};
    // The number after the kind is the index among elements of that kind; the master knob and the
    // preset lights need none.
    ControlSurfaceLayout<ViewProbe> surface({{{Kind::channelKnob, 5}, knob5},
                                             {{Kind::masterKnob}, master},
                                             {{Kind::buttonLabel, 3}, intercom},
                                             {{Kind::presetLights}, preset},
                                             {{Kind::button, 4}, stray}},
                                            uprightPad);
    // There are no frames until the first layout, though contents() can already be read.
    EXPECT_FALSE(surface.frames());
    EXPECT_EQ(surface.contents(), (std::vector<int>{1, 2, 3, 4, 5}));

    surface.layout({0, 0, 600, 800});
    // Refers to the frames held by surface, so surface has to outlive it and must not be laid out
    // again while it is used.
    const ControlSurfaceFrames& f = *surface.frames();
    EXPECT_EQ(*knob5.frame, f.channelKnobs[5]);
    EXPECT_EQ(*master.frame, f.masterKnob);
    EXPECT_EQ(*intercom.frame, f.buttonLabels[3]);
    EXPECT_EQ(*preset.frame, f.presetLights);
    EXPECT_EQ(*stray.frame, QRectF(-1, -1, -1, -1));   // there is no fifth button

    // A tall pass places the master knob too.
    ControlSurfaceLayout<ViewProbe> narrow({{{Kind::masterKnob}, master}}, {Idiom::pad, Orientation::portrait, 400});
    narrow.layout({0, 0, 320, 560});
    EXPECT_EQ(*master.frame, narrow.frames()->masterKnob);
    // The shared probe now holds the tall frame, while f still holds the regular one from surface.
    EXPECT_NE(*master.frame, f.masterKnob);
}

} // namespace
} // namespace kestrow
