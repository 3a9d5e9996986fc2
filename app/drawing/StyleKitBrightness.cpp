/*
 * Draws a sun symbol at two strengths, each also as an icon. Both symbols run through one routine
 * on a 44 x 44 canvas and differ only in the SunShape they pass. The icons set up a 22 x 22 canvas
 * and call the public symbol functions inside it, so a change to a symbol shows in its icon too.
 */
#include "DrawingCanvas.h"
#include "StyleKit.h"

#include <QtMath>

namespace kestrow {

namespace {

// Lengths are in units of the 44 x 44 canvas, whose centre is (22, 22).
struct SunShape {
    qreal discDiameter;
    qreal pivotOffset; // from the centre, opposite the ray
    QRectF ray;        // pointing up from the pivot
};

// A grey disc with eight rounded rays, one every 45°, the first straight up.
void drawSun(GraphicsContext& context, const QRectF& frame, ResizingBehavior resizing, const SunShape& sun)
{
    const DrawingCanvas canvas(context, {44, 44}, frame, resizing);
    context.setFillColor(StyleKit::gray());
    QPainterPath disc;
    disc.addEllipse(QPointF(22, 22), sun.discDiameter / 2, sun.discDiameter / 2);
    context.fillPath(disc);
    QPainterPath ray;
    ray.addRoundedRect(sun.ray, 1, 1);
    for (int k = 0; k < 8; ++k) {
        const qreal turn = -k * 45.0;
        const qreal t = qDegreesToRadians(turn);
        // The pivot sits pivotOffset behind the centre, seen along the ray.
        const QPointF pivot(22 - sun.pivotOffset * std::sin(t), 22 + sun.pivotOffset * std::cos(t));
        // Saved and restored for each ray, or the moves and turns would add up from one ray to the
        // next.
        context.save();
        context.translate(pivot.x(), pivot.y());
        context.rotate(t);
        context.fillPath(ray);
        context.restore();
    }
}

void drawSunIcon(GraphicsContext& context, const QRectF& frame, ResizingBehavior resizing,
                 void (*symbol)(GraphicsContext&, const BrightnessArgs&))
{
    const DrawingCanvas canvas(context, {22, 22}, frame, resizing);
    placeDrawing(context, QRectF(0, 0, 22, 22), [&](const QRectF& placed) { symbol(context, {placed, ResizingBehavior::Stretch}); });
}

} // namespace

void StyleKit::drawMinimumBrightness(GraphicsContext& context, const BrightnessArgs& args)
{
    // With no offset the rays run from 8 to 12 units from the centre, 3 clear of the disc's radius
    // of 5.
    drawSun(context, args.frame, args.resizing, {10, 0, QRectF(-1, -12, 2, 4)});
}

void StyleKit::drawMaximumBrightness(GraphicsContext& context, const BrightnessArgs& args)
{
    // The pivot lies 3 behind the centre, so a ray spanning 12 to 19 from the pivot runs from 9 to
    // 16 from the centre, 2 clear of the disc's radius of 7.
    drawSun(context, args.frame, args.resizing, {14, 3, QRectF(-1, -19, 2, 7)});
}

void StyleKit::drawMinimumBrightnessIcon(GraphicsContext& context, const BrightnessIconArgs& args)
{
    drawSunIcon(context, args.frame, args.resizing, &StyleKit::drawMinimumBrightness);
}

void StyleKit::drawMaximumBrightnessIcon(GraphicsContext& context, const BrightnessIconArgs& args)
{
    drawSunIcon(context, args.frame, args.resizing, &StyleKit::drawMaximumBrightness);
}

} // namespace kestrow
