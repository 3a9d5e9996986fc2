#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>


namespace kestrow {
class GraphicsContext;
}

namespace kestrow::drawing::audiosources {

// An arrow pointing left into an open ring, on a 1600 x 2600 canvas.
inline constexpr QRectF kCanvas{0, 0, 1600, 2600};
inline constexpr double kStrokeWidth = 35;

QPainterPath ring();  // open: five curves along a circle of radius 552 about (635, 1350)
QPainterPath shaft(); // rounded rectangle, corner radius 35
QPainterPath head();  // equilateral triangle, apex at (427.5, 1349.5)

// Paints the ring, then the shaft and the head each filled and stroked, in canvas units.
void paint(GraphicsContext& context, const QColor& color);

} // namespace kestrow::drawing::audiosources
