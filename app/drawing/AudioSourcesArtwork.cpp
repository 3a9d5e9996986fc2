/*
 * Builds the arrow and the ring as vector paths in fixed canvas coordinates and paints them in one
 * colour. The pen is set up once for all shapes; the ring is only stroked, while shaft and head
 * are filled and then stroked, which adds half the stroke width around them.
 */
#include "drawing/AudioSourcesArtwork.h"

#include "drawing/GraphicsContext.h"

#include <QTransform>

namespace kestrow::drawing::audiosources {

QPainterPath ring()
{
    QPainterPath path;
    // The curves run round the left side and leave the right open, ending 236 below and above the
    // centre height: 1586 and 1114 about 1350.
    path.moveTo(1134.15, 1586.00);
    path.cubicTo(1045.67, 1772.80, 855.42, 1902.00, 635.00, 1902.00);
    path.cubicTo(330.14, 1902.00, 83.00, 1654.86, 83.00, 1350.00);
    path.cubicTo(83.00, 1057.14, 311.06, 817.55, 599.28, 799.14);
    path.cubicTo(611.09, 798.38, 623.00, 798.00, 635.00, 798.00);
    path.cubicTo(855.42, 798.00, 1045.67, 927.20, 1134.15, 1114.00);
    return path;
}

QPainterPath shaft()
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // The left end at 609.5 lies inside the head, whose base stands at 696.5 + 134.5 = 831, so no
    // gap shows between them.
    path.addRoundedRect(QRectF(609.50, 1250.50, 908.00, 198.00), 35, 35);
    return path;
}

QPainterPath head()
{
    QPainterPath local;
    local.setFillRule(Qt::WindingFill);
    local.moveTo(0.00, -269.00);
    local.lineTo(232.96, 134.50);
    local.lineTo(-232.96, 134.50);
    local.closeSubpath();
    QTransform placement;
    // Qt applies the later call to the points first: the apex (0, -269) turns to (-269, 0), then
    // moves to (427.5, 1349.5).
    placement.translate(696.50, 1349.50);
    placement.rotate(-90);
    QPainterPath placed = placement.map(local);
    placed.setFillRule(Qt::WindingFill);
    return placed;
}

void paint(GraphicsContext& context, const QColor& color)
{
    context.setStrokeColor(color);
    context.setFillColor(color);
    context.setLineWidth(kStrokeWidth);
    context.setLineCap(Qt::RoundCap);
    context.setLineJoin(Qt::RoundJoin);
    context.strokePath(ring());
    // Fill and stroke are separate paints, so a translucent colour doubles up where
    // they overlap.
    for (const QPainterPath& shape : {shaft(), head()}) {
        context.fillPath(shape, Qt::WindingFill);
        context.strokePath(shape);
    }
}

} // namespace kestrow::drawing::audiosources
