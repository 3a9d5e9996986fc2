/*
 * Draws an "i" in a ring into an icon once, at construction, and afterwards just paints that icon
 * in the middle of the button. The button's size is fixed at the ring's square plus a margin on
 * each side; the face and the focus frame are both worked out from that square, so they share one
 * centre.
 */
#include "widgets/DetailButton.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace kestrow {

namespace {

QIcon detailIcon(const QColor& color, int side)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // For a side of 24 the pixmaps are 24 and 48 pixels wide; the ratio set on each keeps the
        // drawing below in the same 0 to 24 coordinates.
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
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

DetailButton::DetailButton(const QColor& color, QWidget* parent) : QAbstractButton(parent)
{
    setIcon(detailIcon(color, faceSide));
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QRect DetailButton::faceRect() const
{
    return {(width() - faceSide) / 2, (height() - faceSide) / 2, faceSide, faceSide};
}

std::optional<FocusMark::Frame> DetailButton::focusFrame() const
{
    // A face at (3, 3) and 24 wide gives a frame at (0, 0) and 30 wide, the whole button, with a
    // radius of 14.
    const QRectF around = QRectF(faceRect()).adjusted(-focusMargin, -focusMargin, focusMargin, focusMargin);
    // The frame is drawn a pixel inside its bounds: this radius rounds it whole.
    return Frame{around, around.height() / 2 - 1};
}

void DetailButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    icon().paint(&painter, faceRect());
}

} // namespace kestrow
