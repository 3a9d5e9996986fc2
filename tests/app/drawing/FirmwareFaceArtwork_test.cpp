#include "drawing/FirmwareFaceArtwork.h"

#include <gtest/gtest.h>

namespace kestrow::drawing {
namespace {

using firmwareface::Word;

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
        EXPECT_NEAR(ink.left(), c.left, 1e-4) << int(c.word);
        EXPECT_NEAR(ink.right(), c.right, 1e-4) << int(c.word);
        // the font's round overshoot differs from the drawing's by a hair
        EXPECT_NEAR(ink.top(), c.top, 0.003) << int(c.word);
        EXPECT_NEAR(ink.bottom(), c.bottom, 0.003) << int(c.word);
    }
}

// How much of the line through `at` along one axis lies inside the path, between
// `from` and `to`: a stroke's width or thickness.
double inkAlong(const QPainterPath& path, QPointF at, bool acrossX, double from, double to)
{
    constexpr double step = 1e-5;
    int inside = 0;
    for (double t = from; t < to; t += step)
        inside += path.contains(acrossX ? QPointF(t, at.y()) : QPointF(at.x(), t)) ? 1 : 0;
    return inside * step;
}

TEST(FirmwareFaceArtwork, StrokesHaveTheFacesWeight)
{
    struct Case {
        const char* name;
        Word word;
        QPointF at;
        bool acrossX; // measure a stem's width (true) or a bar's thickness (false)
        double from, to, expected;
    };
    const Case cases[] = {
        {"EXIT T stem", Word::Exit, {0, 0.50}, true, 0.615, 0.675, 0.02898},
        {"EXIT T bar", Word::Exit, {0.59, 0}, false, 0.415, 0.47, 0.01680},
        {"EXIT I", Word::Exit, {0, 0.50}, true, 0.53, 0.575, 0.02906},
        {"EXIT E stem", Word::Exit, {0, 0.47}, true, 0.29, 0.335, 0.02906},
        {"EXIT E middle arm", Word::Exit, {0.36, 0}, false, 0.47, 0.53, 0.01671},
        {"REBOOT O side", Word::Reboot, {0, 0.50089}, true, 0.465, 0.52, 0.02985},
        {"REBOOT O top", Word::Reboot, {0.53878, 0}, false, 0.41, 0.46, 0.01672},
        {"REBOOT B upper bar", Word::Reboot, {0.385, 0}, false, 0.415, 0.46, 0.01680},
        {"INSTALL L foot", Word::Install, {0.75, 0}, false, 0.54, 0.59, 0.01828},
        {"STOP T bar", Word::Stop, {0.37, 0}, false, 0.415, 0.47, 0.01680},
        {"STOP P stem", Word::Stop, {0, 0.55}, true, 0.645, 0.69, 0.02906},
    };
    for (const Case& c : cases) {
        const double seen = inkAlong(firmwareface::lettering(c.word), c.at, c.acrossX, c.from, c.to);
        EXPECT_NEAR(seen / c.expected, 1.0, 0.12) << c.name << ": " << seen;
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
        EXPECT_FALSE(ring.contains(QPointF(c.centreX, 0.5)));
        EXPECT_TRUE(ring.contains(QPointF(c.centreX, 0.025))); // in the band at the top
        EXPECT_FALSE(ring.contains(QPointF(c.centreX, 0.1)));  // just inside the band
    }
}

TEST(FirmwareFaceArtwork, FramesAreReadStandardized)
{
    const QPainterPath unit = firmwareface::ring(Word::Reboot);
    const QRectF mirrored = firmwareface::inFrame(unit, QRectF(100, 50, -40, 30)).boundingRect();
    const QRectF plain = firmwareface::inFrame(unit, QRectF(60, 50, 40, 30)).boundingRect();
    EXPECT_EQ(mirrored, plain);
    EXPECT_NEAR(plain.left(), 60 + 0.00542 * 40, 1e-9);
}

} // namespace
} // namespace kestrow::drawing
