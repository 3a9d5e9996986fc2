#pragma once

#include <QPainterPath>
#include <QPointF>

#include <vector>

namespace kestrow::drawing::firmwareface::capitals {

// The straight-edged capitals of the faces, corner by corner in unit fractions of
// the frame, each from its first point and clockwise on screen (y down).
using Corners = std::vector<QPointF>;

Corners stopT();
Corners rebootE();
Corners rebootT();
Corners installI();
Corners installN();
Corners installT();
Corners installL();
Corners installSecondL();
Corners exitE();
Corners exitI();
Corners exitT();

// One closed subpath: the corners joined by lines and back to the first.
QPainterPath outline(const Corners& corners);

} // namespace kestrow::drawing::firmwareface::capitals
