#pragma once

#include <QColor>
#include <QRectF>


namespace kestrow {
class GraphicsContext;
}

namespace kestrow::drawing::progress {

// The firmware install badge on a 600 x 600 canvas: a disc that fills with blue from
// the bottom, the head glyph turning black under the level.
inline constexpr QRectF kCanvas{0, 0, 600, 600};
inline constexpr QRectF kDisc{0, 0, 598, 598};

// Progress as drawn: a value that is not a finite number draws as 0, and the rest is
// held to 0-1 (beyond either end the picture no longer changes).
double drawableProgress(double progress);
// The y of the fill level for a drawable progress: 599 at 0, -1 at 1.
double fillLevel(double progress);
// The frame's size rounded to whole units (halves up) at its unrounded origin.
QRectF snappedFrame(const QRectF& frame);

// Paints the badge in canvas units, the level in `fillColor`.
void paint(GraphicsContext& context, double progress, const QColor& fillColor);

} // namespace kestrow::drawing::progress
