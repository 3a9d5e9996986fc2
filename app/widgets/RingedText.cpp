/*
 * Draws text as outlines so that a ring can be stroked round the letters, and computes the opaque
 * colour that a translucent fill gives over black.
 */
#include "widgets/RingedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kestrow {

void drawRingedText(QPainter& painter, const QRectF& frame, const QString& text, const QColor& ink, const QColor& ring)
{
    const QFontMetricsF metrics(painter.font());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, frame.width());
    // With ascent 12 and descent 4 the baseline lies 4 below the centre, leaving 8 above and 8
    // below.
    const QPointF baseline(frame.center().x() - metrics.horizontalAdvance(shown) / 2,
                           frame.center().y() + (metrics.ascent() - metrics.descent()) / 2);
    QPainterPath letters;
    letters.addText(baseline, painter.font(), shown);
    // The stroke straddles the outline, so the fill must come after it to cover the inner half.
    painter.strokePath(letters, QPen(ring, metrics.height() / 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(letters, ink);
}

QColor overBlack(const QColor& color, qreal opacity)
{
    const qreal cover = color.alphaF() * opacity;
    return QColor::fromRgbF(float(color.redF() * cover), float(color.greenF() * cover), float(color.blueF() * cover));
}

} // namespace kestrow
