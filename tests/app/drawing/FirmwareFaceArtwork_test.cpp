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
