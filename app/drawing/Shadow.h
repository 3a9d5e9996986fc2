#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

namespace kestrow {

// A shadow as the drawings describe it: offset and blur in points of the
// drawing's base space, never scaled by the current transform.
struct Shadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;

    // The same shadow with offset and blur multiplied by s: how a canvas
    // drawing keeps its shadows in proportion at any frame size.
    [[nodiscard]] Shadow scaled(qreal s) const { return {color, offset * s, blurRadius * s}; }

    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// The part of a cache key that names a shadow.
[[nodiscard]] inline QString shadowKey(const Shadow& shadow)
{
    return QStringLiteral("%1/%2,%3/%4").arg(shadow.color.rgba(), 0, 16).arg(shadow.offset.x()).arg(shadow.offset.y()).arg(shadow.blurRadius);
}

} // namespace kestrow
