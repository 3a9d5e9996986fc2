#include "ImageBands.h"

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {

// The painter hands a blend of about a hundred spans, rows times the clip's
// rectangles across each, to other threads: five across stay under that.
constexpr int kBandRows = 16;

} // namespace

void drawImageInBands(QPainter& painter, QPoint origin, const QImage& image, const QRect& source)
{
    if (painter.deviceTransform().type() > QTransform::TxTranslate) {
        painter.drawImage(source.topLeft() + origin, image, source);
        return;
    }
    for (int top = source.top(); top <= source.bottom(); top += kBandRows) {
        const QRect band(source.left(), top, source.width(), std::min(kBandRows, source.bottom() + 1 - top));
        painter.drawImage(band.topLeft() + origin, image, band);
    }
}

void drawDeviceImageInBands(QPainter& painter, const QImage& pixels, qreal ratio)
{
    const QTransform& toDevice = painter.deviceTransform();
    const QPointF corner = toDevice.map(QPointF(0, 0));
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio || toDevice.m22() != ratio
        || corner != QPointF(std::round(corner.x()), std::round(corner.y()))) {
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels.size()) / ratio), pixels);
        return;
    }
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
    drawImageInBands(painter, QPoint(0, 0), pixels, pixels.rect());
    painter.restore();
}

} // namespace kestrow
