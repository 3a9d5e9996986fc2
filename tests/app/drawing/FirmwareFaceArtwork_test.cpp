/*
 * Checks the firmware faces as geometry, without rendering. The words and rings come back as
 * painter paths in fractions of a unit frame, with y growing downward. The tests read these paths
 * by bounding box, by walking their elements and by asking whether sample points lie inside, and
 * compare the results with tables of expected figures. The last test covers the step from the unit
 * frame to a given one.
 */
#include "drawing/FirmwareFaceArtwork.h"

#include <QLineF>

#include <gtest/gtest.h>

namespace kestrow::drawing {
namespace {

using firmwareface::Word;

// The round letters' overshoot gives the words' top and bottom.
TEST(FirmwareFaceArtwork, WordsSpanTheirBoxes)
{
    struct Case {
        Word word;
        double left, right, top, bottom;
    };
    const Case cases[] = {
        {Word::Stop, 0.24307, 0.75784, 0.42146, 0.58372},
        {Word::Reboot, 0.11143, 0.89339, 0.41979, 0.58206},
        {Word::Install, 0.09010, 0.91448, 0.41979, 0.58206},
        {Word::Exit, 0.29436, 0.71046, 0.42432, 0.57745},
    };
    for (const Case& c : cases) {
        const QRectF ink = firmwareface::lettering(c.word).boundingRect();
        // The tolerance is finer than the last digit in the table, so a change of 0.00001 fails.
        EXPECT_NEAR(ink.left(), c.left, 1e-6) << int(c.word);
        EXPECT_NEAR(ink.right(), c.right, 1e-6) << int(c.word);
        EXPECT_NEAR(ink.top(), c.top, 1e-6) << int(c.word);
        EXPECT_NEAR(ink.bottom(), c.bottom, 1e-6) << int(c.word);
    }
}

// The straight capitals are polygons: each subpath starts at its letter's first
// point, has one line per edge and runs clockwise on screen.
TEST(FirmwareFaceArtwork, StraightCapitalsKeepTheirFirstPointEdgesAndWinding)
{
    struct Case {
        const char* name;
        Word word;
        QPointF firstPoint;
        // Lines after the opening move, with the closing one counted: a T has 8 corners and so 8
        // lines.
        int edges;
    };
    const Case cases[] = {
        {"STOP T", Word::Stop, {0.41268, 0.57911}, 8},      {"REBOOT E", Word::Reboot, {0.23260, 0.57745}, 12},
        {"REBOOT T", Word::Reboot, {0.81362, 0.57745}, 8},  {"INSTALL I", Word::Install, {0.11917, 0.57745}, 4},
        {"INSTALL N", Word::Install, {0.13854, 0.57745}, 10}, {"INSTALL T", Word::Install, {0.44612, 0.57745}, 8},
        {"INSTALL L", Word::Install, {0.68417, 0.57745}, 6}, {"INSTALL second L", Word::Install, {0.80589, 0.57745}, 6},
        {"EXIT E", Word::Exit, {0.29436, 0.57745}, 12},     {"EXIT I", Word::Exit, {0.56663, 0.57745}, 4},
        {"EXIT T", Word::Exit, {0.63069, 0.57745}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = firmwareface::lettering(c.word);
        int start = -1;
        // Takes the first subpath whose move lands on the expected point; start stays -1 if there
        // is none.
        for (int i = 0; i < path.elementCount() && start < 0; ++i)
            if (path.elementAt(i).isMoveTo() && QLineF(path.elementAt(i), c.firstPoint).length() < 1e-9)
                start = i;
        // ASSERT leaves the test here, so the code below never indexes the path with -1.
        ASSERT_GE(start, 0) << "no subpath starts at the first point";
        int end = start + 1;
        double twiceArea = 0; // positive for clockwise with y down
        while (end < path.elementCount() && path.elementAt(end).isLineTo()) {
            const QPointF a = path.elementAt(end - 1), b = path.elementAt(end);
            // Shoelace sum. A unit square walked (0,0), (1,0), (1,1), (0,1) and back gives 0 + 1 +
            // 1 + 0 = 2, twice its area; walked the other way it gives -2. The sum is an area just
            // when the last line returns to the start, which is checked below.
            twiceArea += a.x() * b.y() - b.x() * a.y();
            ++end;
        }
        EXPECT_EQ(end - start - 1, c.edges);
        EXPECT_LT(QLineF(path.elementAt(end - 1), c.firstPoint).length(), 1e-9) << "does not return to its start";
        EXPECT_GT(twiceArea, 0);
    }
}

// How much of the line through `at` along one axis lies inside the path, between
// `from` and `to`: a stroke's width or thickness.
double inkAlong(const QPainterPath& path, QPointF at, bool acrossX, double from, double to)
{
    // A 0.02898 stem gets about 2898 samples, so one miscounted at an edge shifts the result by
    // some 0.03 percent, well under the 0.3 percent allowed for straight letters.
    constexpr double step = 1e-5;
    int inside = 0;
    for (double t = from; t < to; t += step)
        inside += path.contains(acrossX ? QPointF(t, at.y()) : QPointF(at.x(), t)) ? 1 : 0;
    // Counts add up over the whole window, so two strokes in it would read as one wide one. The
    // window must hold a single stroke.
    return inside * step;
}

// Straight capitals keep their stated strokes to the measuring step; the round
// letters come from the font, near the stated weight.
TEST(FirmwareFaceArtwork, StrokesHaveTheFacesWeight)
{
    struct Case {
        const char* name;
        Word word;
        // The coordinate along the measuring line is ignored and given as 0: with acrossX the y
        // counts, without it the x.
        QPointF at;
        bool acrossX; // measure a stem's width (true) or a bar's thickness (false)
        double from, to, expected;
        double tolerance; // relative
    };
    constexpr double exact = 0.003;
    constexpr double font = 0.12;
    const Case cases[] = {
        {"EXIT T stem", Word::Exit, {0, 0.50}, true, 0.615, 0.675, 0.02898, exact},
        {"EXIT T bar", Word::Exit, {0.59, 0}, false, 0.415, 0.47, 0.01680, exact},
        {"EXIT I", Word::Exit, {0, 0.50}, true, 0.53, 0.575, 0.02906, exact},
        {"EXIT E stem", Word::Exit, {0, 0.47}, true, 0.29, 0.335, 0.02906, exact},
        {"EXIT E middle arm", Word::Exit, {0.36, 0}, false, 0.47, 0.53, 0.01671, exact},
        {"REBOOT E stem", Word::Reboot, {0, 0.47}, true, 0.225, 0.27, 0.02907, exact},
        {"REBOOT E upper arm", Word::Reboot, {0.30, 0}, false, 0.415, 0.46, 0.01828, exact},
        {"REBOOT E lower arm", Word::Reboot, {0.30, 0}, false, 0.54, 0.59, 0.01828, exact},
        {"REBOOT T stem", Word::Reboot, {0, 0.50}, true, 0.80, 0.86, 0.02898, exact},
        {"INSTALL I", Word::Install, {0, 0.50}, true, 0.085, 0.125, 0.02907, exact},
        {"INSTALL N left stem", Word::Install, {0, 0.56}, true, 0.135, 0.18, 0.02750, exact},
        {"INSTALL N right stem", Word::Install, {0, 0.43}, true, 0.22, 0.27, 0.02758, exact},
        {"INSTALL L stem", Word::Install, {0, 0.50}, true, 0.68, 0.72, 0.02906, exact},
        {"INSTALL L foot", Word::Install, {0.75, 0}, false, 0.54, 0.59, 0.01828, exact},
        {"STOP T bar", Word::Stop, {0.37, 0}, false, 0.415, 0.47, 0.01680, exact},
        {"STOP T stem", Word::Stop, {0, 0.50}, true, 0.40, 0.45, 0.02899, exact},
        {"REBOOT O side", Word::Reboot, {0, 0.50089}, true, 0.465, 0.52, 0.02985, font},
        {"REBOOT O top", Word::Reboot, {0.53878, 0}, false, 0.41, 0.46, 0.01672, font},
        {"REBOOT B upper bar", Word::Reboot, {0.385, 0}, false, 0.415, 0.46, 0.01680, font},
        {"STOP P stem", Word::Stop, {0, 0.55}, true, 0.645, 0.69, 0.02906, font},
    };
    for (const Case& c : cases) {
        const double seen = inkAlong(firmwareface::lettering(c.word), c.at, c.acrossX, c.from, c.to);
        // Dividing by the expected size makes the tolerance a proportion, so thin bars and thick
        // stems are held to the same accuracy.
        EXPECT_NEAR(seen / c.expected, 1.0, c.tolerance) << c.name << ": " << seen;
    }
}

TEST(FirmwareFaceArtwork, RingIsABandWithAnOpenMiddle)
{
    struct Case {
        Word word;
        double centreX, outerLeft, outerRight;
    };
    const Case cases[] = {{Word::Stop, 0.50044, 0.00377, 0.99711},
                          {Word::Exit, 0.50209, 0.00542, 0.99875}};
    for (const Case& c : cases) {
        const QPainterPath ring = firmwareface::ring(c.word);
        const QRectF bounds = ring.boundingRect();
        EXPECT_NEAR(bounds.left(), c.outerLeft, 1e-9);
        EXPECT_NEAR(bounds.right(), c.outerRight, 1e-9);
        EXPECT_NEAR(bounds.top(), 0.00333, 1e-9);
        EXPECT_NEAR(bounds.bottom(), 0.99667, 1e-9);
        // A filled disc would have the same bounds; this point tells a band from a disc. The next
        // two place the inner edge between 0.4 and 0.475 from the centre.
        EXPECT_FALSE(ring.contains(QPointF(c.centreX, 0.5)));
        EXPECT_TRUE(ring.contains(QPointF(c.centreX, 0.025))); // in the band at the top
        EXPECT_FALSE(ring.contains(QPointF(c.centreX, 0.1)));  // just inside the band
    }
}

TEST(FirmwareFaceArtwork, FramesAreReadStandardized)
{
    const QPainterPath unit = firmwareface::ring(Word::Reboot);
    // A negative width runs leftward from x: 100 with -40 covers 60 to 100, the same area as the
    // plain frame.
    const QRectF mirrored = firmwareface::inFrame(unit, QRectF(100, 50, -40, 30)).boundingRect();
    const QRectF plain = firmwareface::inFrame(unit, QRectF(60, 50, 40, 30)).boundingRect();
    EXPECT_EQ(mirrored, plain);
    // Comes to 60.2168. Without this check both frames could be mapped wrongly in the same way and
    // still match.
    EXPECT_NEAR(plain.left(), 60 + 0.00542 * 40, 1e-9);
}

} // namespace
} // namespace kestrow::drawing
