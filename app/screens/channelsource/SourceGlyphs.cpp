/*
 * Draws the chooser's glyphs as vector shapes measured from the rectangle they are given, so they
 * scale with it. Each function saves the painter, sets its own pen, brush or transform, and
 * restores the painter before it returns. The caller's state therefore survives, and the calls can
 * come in any order.
 */
#include "screens/channelsource/SourceGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrow::source_glyphs {

void drawSelectionMark(QPainter& painter, const QRectF& frame, bool selected, const QColor& tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Two less than the shorter side leaves 1 free all round for the ring, whose 1.5 stroke lies
    // half outside the ellipse: a 26 by 26 frame gives a disc of 24.
    const qreal side = std::min(frame.width(), frame.height()) - 2;
    const QRectF disc(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    if (!selected) {
        painter.setPen(QPen(QColor(90, 90, 90), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc);
        // The early return needs its own restore to balance the save above.
        painter.restore();
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(disc);
    QPainterPath tick;
    // The points are fractions of the disc: at a side of 24 the tick runs from (6.48, 12.48) down
    // to (10.56, 16.56) and up to (18, 8.16), counted from the disc's top left.
    tick.moveTo(disc.left() + side * 0.27, disc.top() + side * 0.52);
    tick.lineTo(disc.left() + side * 0.44, disc.top() + side * 0.69);
    tick.lineTo(disc.left() + side * 0.75, disc.top() + side * 0.34);
    painter.setPen(QPen(QColor(20, 20, 20), side * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
}

void drawDropdown(QPainter& painter, const QRectF& frame, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the triangle's width: a 22 by 22 frame gives 5.5, so the triangle is 11 wide and
    // reaches from 2.75 above the centre to 3.85 below it.
    const qreal s = std::min(frame.width(), frame.height()) / 4;
    QPainterPath triangle;
    triangle.moveTo(frame.center() + QPointF(-s, -s / 2));
    triangle.lineTo(frame.center() + QPointF(s, -s / 2));
    triangle.lineTo(frame.center() + QPointF(0, s * 0.7));
    triangle.closeSubpath();
    painter.fillPath(triangle, color);
    painter.restore();
}

void drawPencil(QPainter& painter, const QRectF& frame, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.center());
    // The path below lies along the x axis around the origin with its point at the left; this
    // turn, anticlockwise on screen, brings the point to the lower left.
    painter.rotate(-45);
    const qreal length = frame.width() * 0.9;
    const qreal thickness = frame.width() * 0.22;
    QPainterPath pencil;
    pencil.moveTo(-length / 2, 0);
    pencil.lineTo(-length / 2 + thickness, -thickness / 2);
    pencil.lineTo(length / 2, -thickness / 2);
    pencil.lineTo(length / 2, thickness / 2);
    pencil.lineTo(-length / 2 + thickness, thickness / 2);
    pencil.closeSubpath();
    painter.fillPath(pencil, color);
    painter.restore();
}

void drawTrash(QPainter& painter, const QRectF& frame, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = frame.width();
    const qreal h = frame.height();
    // The stroke grows with the glyph but is at least 1.5, which holds up to a width of 18.
    painter.setPen(QPen(color, std::max<qreal>(1.5, w / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(frame.left() + w * 0.1, frame.top() + h * 0.22),
                     QPointF(frame.right() - w * 0.1, frame.top() + h * 0.22));
    painter.drawLine(QPointF(frame.left() + w * 0.38, frame.top() + h * 0.08),
                     QPointF(frame.right() - w * 0.38, frame.top() + h * 0.08));
    QPainterPath can;
    can.moveTo(frame.left() + w * 0.2, frame.top() + h * 0.22);
    can.lineTo(frame.left() + w * 0.28, frame.bottom() - h * 0.05);
    can.lineTo(frame.right() - w * 0.28, frame.bottom() - h * 0.05);
    can.lineTo(frame.right() - w * 0.2, frame.top() + h * 0.22);
    painter.drawPath(can);
    for (const qreal x : {0.42, 0.58})
        painter.drawLine(QPointF(frame.left() + w * x, frame.top() + h * 0.38),
                         QPointF(frame.left() + w * x, frame.bottom() - h * 0.2));
    painter.restore();
}

} // namespace kestrow::source_glyphs
