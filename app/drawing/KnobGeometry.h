#pragma once

#include "GraphicsContext.h"

#include <QPainterPath>
#include <QPointF>

// Geometry shared by the knob drawings. Angles are in degrees in the drawing
// space, where y grows downward: 0° points right, +90° straight down, and a
// growing angle turns clockwise on screen. Every knob track uses this one
// convention.
namespace kestrow::knob {

constexpr qreal kLevelFullScale = 255;

// A knob level as the drawings take it: within 0-255, so that no level can
// light more than the full track.
[[nodiscard]] qreal clampedLevel(qreal level);

// The channel knobs' indicator ellipse: centre (centreX, 246), semi-axes 227.5 x 185.
[[nodiscard]] QPointF indicatorEllipsePoint(qreal degrees, qreal centreX = 170);
// The part of the indicator ellipse from `from` to `to` (to >= from).
[[nodiscard]] QPainterPath indicatorEllipseArc(qreal from, qreal to, qreal centreX = 170);

// The arched band of the channel knobs' track, closed, 36 wide about the
// indicator ellipse between rounded ends; clip and rim of all three faces.
[[nodiscard]] QPainterPath channelTrackBand();

// A circular arc about `centre` from `from` to `to` degrees, turning clockwise.
[[nodiscard]] QPainterPath circularArc(QPointF centre, qreal radius, qreal from, qreal to);

// The knob pot placed with its centre at (171, 189.78) of a 340 x 340 knob canvas.
void placePot(GraphicsContext& context, qreal level);

} // namespace kestrow::knob
