/*
 * Draws a ring, a dot and a stem at two pixel densities into one icon, each measure a fraction of
 * `side`, so that the mark keeps its proportions at any size.
 */
#include "widgets/DetailIcon.h"

#include <QPainter>
#include <QPixmap>

namespace kestrow {

QIcon detailIcon(const QColor& color, int side)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(side, side) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal s = side;
        painter.setPen(QPen(color, s / 14));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(0, 0, s, s).adjusted(s / 14, s / 14, -s / 14, -s / 14));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(s / 2, s * 0.3), s / 14, s / 14);
        painter.drawRoundedRect(QRectF(s / 2 - s / 18, s * 0.42, s / 9, s * 0.33), s / 36, s / 36);
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace kestrow
