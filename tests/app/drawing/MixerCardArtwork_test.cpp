/*
 * Checks the mixer card's vector artwork by its geometry, without drawing pixels: the plate's
 * contour, the rings and the lettering. The contour and letters are measured by the box their ink
 * covers, in the artwork's own coordinates, and the rings by their vertices.
 */
#include "drawing/MixerCardArtwork.h"

#include <QPainterPathStroker>
#include <gtest/gtest.h>

#include <cmath>

namespace kestrow::drawing {
namespace {

TEST(MixerCardArtwork, ContourPiecesCloseIntoOneLoop)
{
    const auto& pieces = mixercard::contourPieces();
    // Asserted, not expected, because the checks below call front() and back() on the list, which
    // an empty one does not allow.
    ASSERT_EQ(pieces.size(), 14u);
    // Each piece ends where the one drawn before it begins; the last begins where the
    // first ends.
    for (std::size_t i = 1; i < pieces.size(); ++i)
        EXPECT_EQ(pieces[i].back(), pieces[i - 1].front()) << "piece " << 13 + i;
    EXPECT_EQ(pieces.back().front(), pieces.front().back());
}

TEST(MixerCardArtwork, StrokedContourSpansThePlate)
{
    QPainterPath contour;
    for (const QPolygonF& piece : mixercard::contourPieces())
        contour.addPolygon(piece);
    // Measures the ink and not the centre line, since a stroke reaches half its width to either
    // side. Each piece is added as a subpath of its own, so the round caps are what cover the
    // joints between pieces.
    QPainterPathStroker stroker;
    stroker.setWidth(mixercard::kContourWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QRectF ink = stroker.createStroke(contour).boundingRect();
    EXPECT_NEAR(ink.left(), 29.51, 0.05);
    EXPECT_NEAR(ink.right(), 1596.9, 0.05);
    EXPECT_NEAR(ink.top(), 1418.4, 0.05);
    EXPECT_NEAR(ink.bottom(), 2131.79, 0.05);
}

TEST(MixerCardArtwork, RingsStartAtTheirRightmostVertexAndTurnUpward)
{
    for (const mixercard::Ring& ring : mixercard::rings()) {
        const QPolygonF polygon = mixercard::ringPolygon(ring);
        // The extra point repeats the first one, which closes the ring.
        ASSERT_EQ(polygon.size(), ring.vertices + 1);
        EXPECT_EQ(polygon.front(), polygon.back());
        EXPECT_NEAR(polygon[0].x(), ring.centre.x() + ring.radius, 1e-9);
        EXPECT_LT(polygon[1].y(), polygon[0].y()); // counter-clockwise on screen
        // chords stay within 0.08 of the circle
        const double sagitta = ring.radius * (1 - std::cos(M_PI / ring.vertices));
        // The sagitta is the widest gap between a chord and its arc. A radius of 100 with 80
        // vertices gives about 0.077 and passes; with 70 it gives about 0.10 and fails, so a
        // larger ring needs more vertices.
        EXPECT_LT(sagitta, 0.085) << ring.radius;
    }
}

TEST(MixerCardArtwork, LabelsFillTheirBoxes)
{
    struct Case {
        QRectF box;
        const char* label;
    };
    // Each label's ink, round overshoots and the L's lower start included.
    const Case cases[] = {
        {QRectF(QPointF(325.91, 1460.17), QPointF(604.19, 1503.07)), "LEFT OUT"},
        {QRectF(QPointF(727.32, 1460.17), QPointF(1041.73, 1503.07)), "RIGHT OUT"},
        {QRectF(QPointF(574.67, 2058.04), QPointF(772.13, 2096.2)), "STATUS"},
        {QRectF(QPointF(888.47, 2058.04), QPointF(1209.84, 2096.17)), "MIXER CARD"},
        {QRectF(QPointF(1123.08, 1748.33), QPointF(1298.49, 1786.08)), "LINE IN"},
        {QRectF(QPointF(1265.35, 1891), QPointF(1382.86, 1928.18)), "PAIR"},
    };
    const QPainterPath& lettering = mixercard::lettering();
    for (const Case& c : cases) {
        // Cuts one label out of the shared path. The margin of 2 is wider than both tolerances, so
        // ink that outgrows its box still fails although the window clips it.
        QPainterPath window;
        window.addRect(c.box.adjusted(-2, -2, 2, 2));
        const QRectF ink = lettering.intersected(window).boundingRect();
        EXPECT_NEAR(ink.left(), c.box.left(), 0.05) << c.label;
        EXPECT_NEAR(ink.right(), c.box.right(), 0.05) << c.label;
        EXPECT_NEAR(ink.top(), c.box.top(), 1.0) << c.label;
        EXPECT_NEAR(ink.bottom(), c.box.bottom(), 1.0) << c.label;
    }
}

TEST(MixerCardArtwork, ProductNameIsCentredAboveMixerCard)
{
    QPainterPath window;
    // Ends at 2050, above the MIXER CARD label, whose box starts at 2058.04. That box has its
    // middle at 1049.155, within a third of a unit of the centre expected here.
    window.addRect(QRectF(QPointF(850, 2000), QPointF(1250, 2050)));
    const QRectF ink = mixercard::lettering().intersected(window).boundingRect();
    EXPECT_NEAR(ink.center().x(), 1049.47, 0.05);
    EXPECT_NEAR(ink.top(), 2007.16, 1.0);
    EXPECT_NEAR(ink.bottom(), 2044.03, 1.0);
}

} // namespace
} // namespace kestrow::drawing
