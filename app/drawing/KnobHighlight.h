#pragma once

#include "GraphicsContext.h"

#include <QPainterPath>

namespace kestrow {

// The warm soft-light sheen over the knob pot and the mode buttons: a radial
// gradient from cream through a half-dark to black, composited in soft-light
// mode inside `mask`. `offset` moves the gradient and its field. The sheen
// is kept as an image per `maskName` (which names the mask) and offset.
void drawSoftHighlight(GraphicsContext& context, const QString& maskName, const QPainterPath& mask, QPointF offset);

} // namespace kestrow
