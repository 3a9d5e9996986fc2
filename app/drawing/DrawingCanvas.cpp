/*
 * Maps a design canvas into a caller's frame for the lifetime of one object: the constructor
 * saves, moves and scales the context, and the destructor restores it. The free functions give the
 * paint area under the same mapping and a cache key.
 */
#include "DrawingCanvas.h"

#include <algorithm>

namespace kestrow {

DrawingCanvas::DrawingCanvas(GraphicsContext& context, QSizeF canvas, const QRectF& frame, ResizingBehavior resizing)
    : context_(context)
{
    context_.save();
    const QRectF mapped = resizedFrame(resizing, QRectF(QPointF(0, 0), canvas), frame);
    // Moved before scaling, so the offset stays in the caller's units.
    context_.translate(mapped.left(), mapped.top());
    const qreal sx = mapped.width() / canvas.width();
    const qreal sy = mapped.height() / canvas.height();
    context_.scale(sx, sy);
    shadowScale_ = std::min(sx, sy);
}

DrawingCanvas::~DrawingCanvas() { context_.restore(); }

void DrawingCanvas::applyShadow(const Shadow& shadow) const { context_.setShadow(shadow.scaled(shadowScale_)); }

QRectF paintedBounds(QSizeF canvas, const QRectF& frame, ResizingBehavior resizing)
{
    const QRectF mapped = resizedFrame(resizing, QRectF(QPointF(0, 0), canvas), frame);
    const qreal dx = mapped.width() / 4, dy = mapped.height() / 4;
    return mapped.adjusted(-dx, -dy, dx, dy);
}

QString frameKey(const QRectF& frame, ResizingBehavior resizing)
{
    // The position is left out, so frames of equal size share a key: 60 by 80 gives "60x80/" and
    // the mode's number.
    return QStringLiteral("%1x%2/%3").arg(frame.width(), 0, 'g', 9).arg(frame.height(), 0, 'g', 9).arg(static_cast<int>(resizing));
}

} // namespace kestrow
