#pragma once

#include <QRectF>

namespace kestrow::layout_geometry {

// Each vertical edge moved inwards by dx and each horizontal edge by dy, on
// the rectangle made non-negative first; a result with a negative size is
// the null rectangle.
[[nodiscard]] inline QRectF inset(const QRectF& r, qreal dx, qreal dy)
{
    const QRectF n = r.normalized();
    const QRectF result(n.x() + dx, n.y() + dy, n.width() - 2 * dx, n.height() - 2 * dy);
    if (result.width() < 0 || result.height() < 0)
        return {};
    return result;
}

[[nodiscard]] inline qreal maxX(const QRectF& r) { return r.normalized().right(); }
[[nodiscard]] inline qreal maxY(const QRectF& r) { return r.normalized().bottom(); }
[[nodiscard]] inline qreal midY(const QRectF& r) { return r.normalized().center().y(); }
[[nodiscard]] inline qreal midX(const QRectF& r) { return r.normalized().center().x(); }
[[nodiscard]] inline qreal width(const QRectF& r) { return r.normalized().width(); }
[[nodiscard]] inline qreal height(const QRectF& r) { return r.normalized().height(); }

} // namespace kestrow::layout_geometry
