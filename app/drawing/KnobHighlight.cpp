/*
 * Paints a radial gradient clipped to a mask through a cached layer, with the soft-light blend
 * mode set only between the save and the restore.
 */
#include "KnobHighlight.h"

#include "ColorMix.h"

namespace kestrow {

void drawSoftHighlight(GraphicsContext& context, const QString& maskName, const QPainterPath& mask, QPointF offset)
{
    const QColor cream = QColor::fromRgbF(1, 0.94f, 0.817f, 1);
    const QGradientStops stops{{0, cream}, {0.2, mixed(cream, Qt::black, 0.5)}, {1, Qt::black}};
    // At zero offset this spans x from -171 to 151 and y from -126 to 126.
    const QRectF field = QRectF(-171, -126, 322, 252).translated(offset);
    context.save();
    context.setBlendMode(QPainter::CompositionMode_SoftLight);
    // Colours and radii are constant, so name and offset suffice as key; masks of different shape
    // need different names.
    const QString key = QStringLiteral("softHighlight|%1|%2,%3").arg(maskName).arg(offset.x()).arg(offset.y());
    context.drawCachedLayer(key, mask.boundingRect() & field, [&](GraphicsContext& c) {
        c.clip(mask);
        c.save();
        c.clipToRect(field);
        c.drawRadialGradient(stops, QPointF(14.3, -16.58) + offset, 48.46, QPointF(-10, 12) + offset, 128.03);
        c.restore();
    });
    context.restore();
}

} // namespace kestrow
