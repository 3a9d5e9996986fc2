/*
 * Holds the card's front plate as tables of rings, contour pieces, pins and letter boxes, and
 * paints it from them. paintPlate() strokes the rings, then the contour, then the pins, and fills
 * the lettering last, with line width, caps and joins carried in the context from one group to the
 * next. The contour pieces and the lettering are built on first use and kept. All coordinates are
 * canvas units with y growing downward.
 */
#include "drawing/MixerCardArtwork.h"

#include "drawing/Lettering.h"
#include "drawing/GraphicsContext.h"

#include <cmath>
#include <numbers>

namespace kestrow::drawing::mixercard {
namespace {

// An arc from start to end about centre as a polyline of `points` points, its ends
// exactly the given points and its radius eased between theirs.
QPolygonF arcPolyline(QPointF start, QPointF end, QPointF centre, int points)
{
    const QPointF a = start - centre;
    const QPointF b = end - centre;
    const double angleA = std::atan2(a.y(), a.x());
    double sweep = std::atan2(b.y(), b.x()) - angleA;
    // The difference of two atan2 angles can exceed half a turn, so it is brought back to the
    // shorter way round. The first contour corner goes from -90 to 180 degrees: 270 becomes -90, a
    // quarter turn instead of three.
    if (sweep > std::numbers::pi)
        sweep -= 2 * std::numbers::pi;
    if (sweep < -std::numbers::pi)
        sweep += 2 * std::numbers::pi;
    const double radiusA = std::hypot(a.x(), a.y());
    const double radiusB = std::hypot(b.x(), b.y());
    QPolygonF polyline;
    polyline << start;
    // Only the inner points are computed: with 12 points, k runs from 1 to 10 and t is k / 11. The
    // ends are added as given, so neighbouring pieces meet without rounding differences. At least
    // two points are needed.
    for (int k = 1; k < points - 1; ++k) {
        const double t = double(k) / (points - 1);
        const double angle = angleA + sweep * t;
        const double radius = radiusA + (radiusB - radiusA) * t;
        polyline << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    polyline << end;
    return polyline;
}

QPolygonF segment(QPointF from, QPointF to)
{
    return QPolygonF{from, to};
}

// One printed word or line. Each letter has a box of its own, so the spacing comes from these
// numbers and not from the glyph advances.
struct Label
{
    GuideLines guides;
    std::vector<TextBox> letters;
};

QPainterPath buildLettering()
{
    const GuideLines large{1460.88, 1502.36};
    const GuideLines small{2058.67, 2095.54};
    const std::vector<Label> labels{
        {large,
         {{"L", 325.91, 355.06}, {"E", 360.96, 392.45}, {"F", 400.05, 428.44},
          {"T", 433.25, 466.16}, {"O", 485.36, 525.52}, {"U", 532.43, 565.45},
          {"T", 571.28, 604.19}}},
        {large,
         {{"R", 727.32, 764.55}, {"I", 769.45, 777.75}, {"G", 784.94, 823.66},
          {"H", 831.95, 865.05}, {"T", 870.79, 903.7}, {"O", 922.9, 963.06},
          {"U", 969.97, 1002.99}, {"T", 1008.82, 1041.73}}},
        {small,
         {{"S", 574.67, 604.6}, {"T", 608.65, 637.9}, {"A", 636.28, 673.21},
          {"T", 671.73, 700.98}, {"U", 706.43, 735.78}, {"S", 742.21, 772.13}}},
        {small,
         {{"M", 888.47, 924.02}, {"I", 931.67, 940.82}, {"X", 943.43, 977.65},
          {"E", 982.09, 1010.08}, {"R", 1016.78, 1049.87}, {"C", 1065.84, 1097.9},
          {"A", 1099.91, 1136.84}, {"R", 1141.35, 1174.44}, {"D", 1178.98, 1209.84}}},
        {{1748.45, 1785.32},
         {{"L", 1123.08, 1148.98}, {"I", 1153.28, 1161.43}, {"N", 1169.31, 1198.51},
          {"E", 1206.73, 1234.72}, {"I", 1254.83, 1261.98}, {"N", 1269.29, 1298.49}}},
        {{1891, 1927.87},
         {{"P", 1265.35, 1293.54}, {"A", 1293.26, 1330.19}, {"I", 1335.33, 1342.48},
          {"R", 1349.77, 1382.86}}},
    };
    // Neighbouring boxes may overlap slightly: in STATUS the first T ends at 637.9 and the A
    // starts at 636.28. The winding rule set below keeps such places filled, where odd-even would
    // punch them out.
    const Lettering bold(GlyphFace::Bold);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Label& label : labels)
        path.addPath(bold.row(label.letters, label.guides));
    // The name has no boxes; it keeps its natural spacing and stands just above MIXERCARD, with
    // the same cap height of 36.87.
    path.addPath(bold.centred(QStringLiteral("KESTROW"), 1049.47, {2007.16, 2044.03}));
    return path;
}

} // namespace

const std::array<Ring, 12>& rings()
{
    static const std::array<Ring, 12> table{{
        {{883.1, 1758.1}, 200.6, 112}, // right output connector shell
        {{702.5, 1577.3}, 29.2, 42},   // its upper left screw hole
        {{1322.4, 1957.1}, 19.9, 35},  // upper ring under PAIR
        {{463.5, 1758.1}, 200.6, 112}, // left output connector shell
        {{1178.7, 1858.5}, 59.3, 61},  // line input jack
        {{673.4, 2019.6}, 17.6, 33},   // ring above STATUS
        {{1322.4, 2019.6}, 17.6, 33},  // lower ring under PAIR
        {{282.9, 1577.3}, 29.2, 42},   // left connector, upper left screw
        {{1063.6, 1938.9}, 29.2, 42},  // right connector, lower right screw
        {{644.0, 1938.9}, 29.2, 42},   // left connector, lower right screw
        {{160.4, 1979.1}, 43.3, 52},   // mounting hole, lower left
        {{1465.9, 1571.1}, 43.3, 52},  // mounting hole, upper right
    }};
    return table;
}

// Subtracting the sine turns the angle counter-clockwise although y grows downward. A ring needs
// at least one vertex, since the first is read back to close the polyline.
QPolygonF ringPolygon(const Ring& ring)
{
    QPolygonF polygon;
    for (int k = 0; k < ring.vertices; ++k) {
        const double angle = 2 * std::numbers::pi * k / ring.vertices;
        polygon << QPointF(ring.centre.x() + ring.radius * std::cos(angle),
                           ring.centre.y() - ring.radius * std::sin(angle));
    }
    polygon << polygon.front();
    return polygon;
}

// The pieces run round the plate in a closed loop, each ending exactly where the one before it
// starts; the last starts where the first ends. Changing an end point therefore means changing it
// in the neighbour too, or the outline opens there.
const std::vector<QPolygonF>& contourPieces()
{
    static const std::vector<QPolygonF> pieces{
        arcPolyline({216.75, 1435.9}, {181.18, 1471.32}, {216.75, 1471.32}, 12),
        segment({1543.83, 1435.9}, {216.75, 1435.9}),
        arcPolyline({1579.4, 1471.32}, {1543.83, 1435.9}, {1543.83, 1471.32}, 12),
        segment({1579.4, 1648.37}, {1579.4, 1471.32}),
        arcPolyline({1574.47, 1666.4}, {1579.4, 1648.37}, {1544.4, 1648.4}, 9),
        segment({1445.02, 1888.52}, {1574.47, 1666.4}),
        segment({1445.02, 2078.89}, {1445.02, 1888.52}),
        arcPolyline({1409.66, 2114.29}, {1445.02, 2078.89}, {1409.66, 2078.89}, 12),
        segment({82.37, 2114.29}, {1409.66, 2114.29}),
        arcPolyline({47.01, 2078.89}, {82.37, 2114.29}, {82.37, 2078.89}, 12),
        segment({47.01, 1901.83}, {47.01, 2078.89}),
        arcPolyline({51.72, 1883.8}, {47.01, 1901.83}, {83.4, 1901.8}, 9),
        segment({181.18, 1661.68}, {51.72, 1883.8}),
        segment({181.18, 1471.32}, {181.18, 1661.68}),
    };
    return pieces;
}

// Values are left, top, width and height. A stroke of kRingWidth reaches 8.75 units inwards while
// the ovals are only 8.5 from centre to top, so the pins come out as solid spots.
const std::array<QRectF, 6>& pinRects()
{
    static const std::array<QRectF, 6> pins{{
        {449, 1846, 17, 17}, {377, 1741, 19, 17}, {534, 1741, 18, 17},
        {867, 1846, 17, 17}, {795, 1741, 17, 17}, {951, 1741, 19, 17},
    }};
    return pins;
}

// The clip ends at y = 1398.88, above the contour, whose stroke begins at 1435.9 - 17.5 = 1418.4.
// Below that only a strip left of x = 139.56 goes on, clear of the plate's left edge at 181.18 -
// 17.5 = 163.68.
QPolygonF outlineClipPolygon()
{
    return QPolygonF{{25.5, 207.5},     {1033.5, 207.5},   {1033.5, 1398.88},
                     {158.13, 1398.88}, {158.13, 1398.88}, {139.56, 1432.49},
                     {139.56, 1585.5},  {25.5, 1585.5},    {25.5, 207.5}};
}

const QPainterPath& lettering()
{
    static const QPainterPath path = buildLettering();
    return path;
}

// Changes the context's colours, line width, cap and join and does not put them back, so a caller
// that needs the earlier values has to save and restore around the call.
void paintPlate(GraphicsContext& context, const QColor& color)
{
    context.setStrokeColor(color);
    context.setLineWidth(kRingWidth);
    context.setLineCap(Qt::RoundCap);
    context.setLineJoin(Qt::RoundJoin);
    for (const Ring& ring : rings()) {
        QPainterPath path;
        path.addPolygon(ringPolygon(ring));
        path.closeSubpath();
        context.strokePath(path);
    }

    // Round caps are still in force from the rings. The pieces are stroked one by one, and the
    // caps cover the notches that flat ends would leave where two pieces meet at an angle.
    context.setLineWidth(kContourWidth);
    for (const QPolygonF& piece : contourPieces()) {
        QPainterPath path;
        path.addPolygon(piece);
        context.strokePath(path);
    }

    // The pins keep a new path's butt caps and miter joins.
    context.setLineWidth(kRingWidth);
    context.setLineCap(Qt::FlatCap);
    context.setLineJoin(Qt::MiterJoin);
    for (const QRectF& pin : pinRects()) {
        QPainterPath path;
        path.addEllipse(pin);
        context.strokePath(path);
    }

    context.setFillColor(color);
    context.fillPath(lettering(), Qt::WindingFill);
}

} // namespace kestrow::drawing::mixercard
