#pragma once

#include "GraphicsContext.h"
#include "ResizingBehavior.h"

#include <QString>

namespace kestrow {

// The frame of every canvas drawing: saves the context, maps the design
// canvas (at the origin, in design units) into the caller's frame by the
// resizing rule, and restores the context when it goes. Shadows applied
// through it keep their size relative to the drawing.
class DrawingCanvas {
public:
    DrawingCanvas(GraphicsContext& context, QSizeF canvas, const QRectF& frame, ResizingBehavior resizing);
    ~DrawingCanvas();
    DrawingCanvas(const DrawingCanvas&) = delete;
    DrawingCanvas& operator=(const DrawingCanvas&) = delete;

    // min of the two axis ratios of the mapping
    [[nodiscard]] qreal shadowScale() const { return shadowScale_; }
    void applyShadow(const Shadow& shadow) const;

private:
    GraphicsContext& context_;
    qreal shadowScale_ = 1;
};

// The area a canvas drawing may paint in, glows included: the mapped canvas
// and a quarter of it on every side.
[[nodiscard]] QRectF paintedBounds(QSizeF canvas, const QRectF& frame, ResizingBehavior resizing);

// The part of a cache key that names the frame's size and the resizing.
[[nodiscard]] QString frameKey(const QRectF& frame, ResizingBehavior resizing);

// Draws `draw` with the context saved, clipped to `element` and moved to its
// corner: how one drawing places another in a rectangle of its own canvas.
template <typename Draw>
void placeDrawing(GraphicsContext& context, const QRectF& element, Draw&& draw)
{
    context.save();
    context.clipToRect(element);
    context.translate(element.x(), element.y());
    draw(QRectF(0, 0, element.width(), element.height()));
    context.restore();
}

} // namespace kestrow
