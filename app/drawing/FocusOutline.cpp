/*
 * Strokes unfilled focus marks with one shared pen, between a save and a restore that leave the
 * caller's painter state unchanged.
 */
#include "drawing/FocusOutline.h"

#include "drawing/StyleKit.h"

#include <QPainter>

namespace kestrow::focus_outline {

namespace {

constexpr qreal lineWidth = 1.5;

void usePen(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(StyleKit::volumeIndicator(), lineWidth));
    painter.setBrush(Qt::NoBrush);
}

} // namespace

void drawFrame(QPainter& painter, const QRectF& frame, qreal radius)
{
    painter.save();
    usePen(painter);
    // The inset of 1 exceeds half the line, 0.75, so the stroke's outer edge stays 0.25 inside the
    // frame.
    painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void drawRing(QPainter& painter, const QRectF& circle)
{
    painter.save();
    usePen(painter);
    painter.drawEllipse(circle);
    painter.restore();
}

} // namespace kestrow::focus_outline
