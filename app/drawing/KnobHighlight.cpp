#include "KnobHighlight.h"

#include "ColorMix.h"

namespace kestrow {

void drawSoftHighlight(GraphicsContext& context, const QPainterPath& mask, QPointF offset)
{
    const QColor cream = QColor::fromRgbF(1, 0.94f, 0.817f, 1);
    const QGradientStops stops{{0, cream}, {0.2, mixed(cream, Qt::black, 0.5)}, {1, Qt::black}};
    context.save();
    context.setBlendMode(QPainter::CompositionMode_SoftLight);
    context.beginTransparencyLayer();
    context.clip(mask);
    context.save();
    context.clipToRect(QRectF(-171, -126, 322, 252).translated(offset));
    context.drawRadialGradient(stops, QPointF(14.3, -16.58) + offset, 48.46, QPointF(-10, 12) + offset, 128.03);
    context.restore();
    context.endTransparencyLayer();
    context.restore();
}

} // namespace kestrow
