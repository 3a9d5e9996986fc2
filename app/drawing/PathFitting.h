#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QTransform>

namespace kestrow::drawing {

// The path scaled and moved, each axis on its own, so that its ink fills `box`.
inline QPainterPath fittedInto(const QPainterPath& path, const QRectF& box)
{
    const QRectF ink = path.boundingRect();
    const double sx = box.width() / ink.width();
    const double sy = box.height() / ink.height();
    QPainterPath fitted =
        QTransform(sx, 0, 0, sy, box.left() - ink.left() * sx, box.top() - ink.top() * sy).map(path);
    fitted.setFillRule(path.fillRule());
    return fitted;
}

} // namespace kestrow::drawing
