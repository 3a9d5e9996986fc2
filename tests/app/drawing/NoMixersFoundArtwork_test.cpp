/*
 * Checks the shapes behind the "no mixers found" illustration and its icon as plain paths and
 * rectangles, before any painting. Counts, bounding boxes and a few probe points pin down the
 * controls, the question mark, the logo band and the icon's two text lines.
 */
#include "drawing/NoMixersFoundArtwork.h"

#include <gtest/gtest.h>

namespace kestrow::drawing {
namespace {

TEST(NoMixersFoundArtwork, FaceHasItsControlsAndDots)
{
    const std::vector<QRectF> ovals = nomixers::controlOvals();
    // Only expected, since the searches below cope with a list of any length.
    EXPECT_EQ(ovals.size(), 150u);
    // Master ring dots from the binding table, and none straight below the knob.
    struct Dot {
        double x, y;
    };
    const Dot table[] = {{800.01, 1869.84}, {925.63, 1968.68}, {855.89, 2111.47},
                         {744.05, 2111.45}, {699.25, 1917.68}};
    for (const Dot& dot : table) {
        // Searches by centre, so neither the order of the ovals nor their size matters.
        const bool found = std::any_of(ovals.begin(), ovals.end(), [&](const QRectF& r) {
            return std::abs(r.center().x() - dot.x) < 0.03 && std::abs(r.center().y() - dot.y) < 0.03;
        });
        EXPECT_TRUE(found) << dot.x << "," << dot.y;
    }
    // Looks one unit either side of x 800, from y 2119 to 2129. The lowest dots in the table, at
    // 744.05 and 855.89, flank this gap.
    const bool below = std::any_of(ovals.begin(), ovals.end(), [](const QRectF& r) {
        return std::abs(r.center().x() - 800) < 1 && std::abs(r.center().y() - 2124) < 5;
    });
    EXPECT_FALSE(below);
}

TEST(NoMixersFoundArtwork, QuestionMarkKeepsItsBox)
{
    const QRectF box = nomixers::questionMark().boundingRect();
    // The box is symmetric about (0, 0), so the mark is built round its own origin and has to be
    // moved into place when drawn.
    EXPECT_NEAR(box.left(), -324.90, 0.5);
    EXPECT_NEAR(box.right(), 324.90, 0.5);
    EXPECT_NEAR(box.top(), -553.09, 0.5);
    EXPECT_NEAR(box.bottom(), 553.09, 0.5);
    // the dot stands apart from the stem
    EXPECT_FALSE(nomixers::questionMark().contains(QPointF(-20, 300)));
    EXPECT_TRUE(nomixers::questionMark().contains(QPointF(-21.91, 466.95)));
}

TEST(NoMixersFoundArtwork, LogoAndWordmarkStayInTheirBand)
{
    const std::vector<QPainterPath> shapes = nomixers::logoAndWordmark();
    // Guards shapes[0] below, which would be out of range on an empty list.
    ASSERT_FALSE(shapes.empty());
    QRectF logo = shapes[0].boundingRect();
    EXPECT_NEAR(logo.left(), 736.92, 0.01);
    EXPECT_NEAR(logo.bottom(), 472.26, 0.01);
    // Starts null; uniting a null rectangle with another gives the other, so the origin is not
    // drawn into the result.
    QRectF all;
    for (const QPainterPath& shape : shapes)
        all |= shape.boundingRect();
    // These are limits, not exact edges: the shapes may shrink but not leave the band, which is
    // centred on x 800.
    EXPECT_GE(all.left(), 614.8);
    EXPECT_LE(all.right(), 985.2);
    EXPECT_GE(all.top(), 381.3);
    EXPECT_LE(all.bottom(), 575.5);
}

} // namespace
} // namespace kestrow::drawing

#include "drawing/NoMixersFoundIconArtwork.h"

namespace kestrow::drawing {
namespace {

// Widths are held to 0.01 while heights get the looser tolerance of the row. The closing check
// probes a letter's opening at x 114.86, about halfway up the heading, which a wrong winding
// direction would fill in.
TEST(NoMixersFoundIconArtwork, TextLinesKeepTheirBoxes)
{
    struct Case {
        const QPainterPath& line;
        QRectF box;
        double tolerance; // vertical: the font's overshoot and x-height differ a little
    };
    const Case cases[] = {
        {nomixersicon::heading(), QRectF(QPointF(58.87, 497.24), QPointF(541.80, 535.87)), 0.7},
        {nomixersicon::hint(), QRectF(QPointF(76.24, 547.20), QPointF(524.29, 560.29)), 0.7},
    };
    for (const Case& c : cases) {
        const QRectF ink = c.line.boundingRect();
        EXPECT_NEAR(ink.left(), c.box.left(), 0.01);
        EXPECT_NEAR(ink.right(), c.box.right(), 0.01);
        EXPECT_NEAR(ink.top(), c.box.top(), c.tolerance);
        EXPECT_NEAR(ink.bottom(), c.box.bottom(), c.tolerance);
    }
    // the counters of O, R and D stay open under the non-zero rule
    EXPECT_FALSE(nomixersicon::heading().contains(QPointF((96.42 + 133.30) / 2, 516.5)));
}

} // namespace
} // namespace kestrow::drawing
