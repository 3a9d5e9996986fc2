#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <array>
#include <vector>


namespace kestrow {
class GraphicsContext;
}

namespace kestrow::drawing {

// The mixer card's front plate on its 1600 x 2600 canvas: connector shells, screw and
// mounting holes, jack and rings as regular polygons, the contour in fourteen strokes,
// the connector pins and the printed lettering.
namespace mixercard {

inline constexpr QRectF kCanvas{0, 0, 1600, 2600};
// Where the stand-alone mixer's outline is placed behind the plate, and the polygon
// that keeps it off the plate.
inline constexpr QRectF kOutlinePlacement{-38, 106, 1070, 1741};
inline constexpr double kRingWidth = 17.5;
inline constexpr double kContourWidth = 35;

struct Ring
{
    QPointF centre;
    double radius;
    int vertices;
};

// Elements 1-12 in drawing order.
const std::array<Ring, 12>& rings();
// A ring as a closed polyline: N vertices counter-clockwise on screen from the
// rightmost one, the first repeated at the end.
QPolygonF ringPolygon(const Ring& ring);
// Elements 13-26: the contour pieces, each an open polyline, in drawing order.
const std::vector<QPolygonF>& contourPieces();
// Elements 27-32: the connector pins, each an oval in its rectangle.
const std::array<QRectF, 6>& pinRects();
// The nine points of the clip polygon (a corner repeats, adding a zero-length edge).
QPolygonF outlineClipPolygon();
// The seven labels with the product name, one path, non-zero rule.
const QPainterPath& lettering();

// Paints the plate (everything but the placed mixer outline) in canvas units.
void paintPlate(GraphicsContext& context, const QColor& color);

} // namespace mixercard
} // namespace kestrow::drawing
