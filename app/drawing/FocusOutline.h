#pragma once

#include <QRectF>

class QPainter;

namespace kestrow {

// The mark of the control that has the keys: a thin line in the volume
// colour round it, a ring round a knob or a round button, a rounded frame
// round the rest.
namespace focus_outline {

// Round `frame`, which it stays inside, its corners of `radius`.
void drawFrame(QPainter& painter, const QRectF& frame, qreal radius = 4);
// A circle on `circle`'s bounds.
void drawRing(QPainter& painter, const QRectF& circle);

} // namespace focus_outline

} // namespace kestrow
