#pragma once

#include <QColor>
#include <QPen>

namespace kestrow::drawing {

// Qt's pen defaults (square caps, bevel joins) are not what the artwork assumes, so
// every stroke names its cap and join. A path that sets neither keeps butt caps and
// miter joins with a miter limit of 10 widths.
inline QPen roundStroke(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

inline QPen plainStroke(const QColor& color, double width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10.0 / 2.0); // Qt counts the limit in half widths
    return pen;
}

} // namespace kestrow::drawing
