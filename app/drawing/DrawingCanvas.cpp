#include "DrawingCanvas.h"

#include <algorithm>

namespace kestrow {

DrawingCanvas::DrawingCanvas(GraphicsContext& context, QSizeF canvas, const QRectF& frame, ResizingBehavior resizing)
    : m_context(context)
{
    m_context.save();
    const QRectF mapped = resizedFrame(resizing, QRectF(QPointF(0, 0), canvas), frame);
    m_context.translate(mapped.left(), mapped.top());
    const qreal sx = mapped.width() / canvas.width();
    const qreal sy = mapped.height() / canvas.height();
    m_context.scale(sx, sy);
    m_shadowScale = std::min(sx, sy);
}

DrawingCanvas::~DrawingCanvas() { m_context.restore(); }

void DrawingCanvas::applyShadow(const Shadow& shadow) const { m_context.setShadow(shadow.scaled(m_shadowScale)); }

QRectF paintedBounds(QSizeF canvas, const QRectF& frame, ResizingBehavior resizing)
{
    const QRectF mapped = resizedFrame(resizing, QRectF(QPointF(0, 0), canvas), frame);
    const qreal dx = mapped.width() / 4, dy = mapped.height() / 4;
    return mapped.adjusted(-dx, -dy, dx, dy);
}

QString frameKey(const QRectF& frame, ResizingBehavior resizing)
{
    return QStringLiteral("%1x%2/%3").arg(frame.width(), 0, 'g', 9).arg(frame.height(), 0, 'g', 9).arg(static_cast<int>(resizing));
}

} // namespace kestrow
