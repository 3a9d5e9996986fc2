#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>


namespace kestrow {
class GraphicsContext;
}

namespace kestrow::drawing::firmwareface {

// The round faces of the firmware install screen. Every point is a fraction of the
// frame (x = minX + a * width, y = minY + b * height), so a frame that is not square
// stretches the face with it.
enum class Word { Stop, Reboot, Install, Exit };

// In unit fractions: the annulus around the word, its inner circle a hole.
QPainterPath ring(Word word);
QPainterPath lettering(Word word);

// Maps unit fractions into the standardized frame.
QPainterPath inFrame(const QPainterPath& unitPath, const QRectF& frame);

// Fills the word, then the ring, in `color`; saves no state and sets no clip,
// transform or stroke, so `color` stays the context's fill colour.
void paint(GraphicsContext& context, Word word, const QRectF& frame, const QColor& color);

} // namespace kestrow::drawing::firmwareface
