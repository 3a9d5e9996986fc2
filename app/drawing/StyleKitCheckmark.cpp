/*
 * Strokes a white tick whose corners are fractions of the frame, so its shape follows the frame on
 * each axis while the line width stays at 3.
 */
#include "StyleKit.h"

#include <QPainterPath>

namespace kestrow {

void StyleKit::drawCheckmark(GraphicsContext& context, const QRectF& frame)
{
    auto at = [&](qreal fx, qreal fy) { return QPointF(frame.x() + fx * frame.width(), frame.y() + fy * frame.height()); };
    QPainterPath tick(at(0.14375, 0.72806));
    tick.lineTo(at(0.36224, 0.94375));
    tick.lineTo(at(0.86875, 0.44375));
    context.setStrokeColor(Qt::white);
    context.setLineWidth(3);
    context.setLineCap(Qt::RoundCap);
    context.setLineJoin(Qt::RoundJoin);
    context.strokePath(tick);
}

} // namespace kestrow
