/*
 * Paints the badge in layers: the head in light grey, a black ring clipped to the disc, then a
 * band rising from the bottom that holds the fill colour and a black copy of the head. Progress
 * passes through drawableProgress before it reaches any geometry, so out-of-range values cannot
 * move the band off its course. fillLevel gives the band's top, and the band is skipped altogether
 * at 0.
 */
#include "drawing/ProgressArtwork.h"

#include "drawing/HeadArtwork.h"

#include "drawing/GraphicsContext.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrow::drawing::progress {
namespace {

// The stroke is centred on the disc's edge and the disc clips it, so the inner 3 of the 6 units
// show.
constexpr double kRingWidth = 6;

QPainterPath ringPath()
{
    // Four cubic quarters approximate a circle of radius 299 about (299, 299). The control points
    // lie 165.13 from the axes, about 0.5523 of the radius.
    QPainterPath ring;
    ring.moveTo(598, 299);
    ring.cubicTo(598, 464.13, 464.13, 598, 299, 598);
    ring.cubicTo(133.87, 598, 0, 464.13, 0, 299);
    ring.cubicTo(0, 133.87, 133.87, 0, 299, 0);
    ring.cubicTo(464.13, 0, 598, 133.87, 598, 299);
    ring.closeSubpath();
    return ring;
}

} // namespace

double drawableProgress(double progress)
{
    // Checked ahead of the clamp, which would let NaN through and turn positive infinity into a
    // full badge.
    if (!std::isfinite(progress))
        return 0;
    return std::clamp(progress, 0.0, 1.0);
}

double fillLevel(double progress)
{
    // At 0.5 the level is 599 - 300 = 299, the centre of the disc.
    return 599 - 600 * drawableProgress(progress);
}

QRectF snappedFrame(const QRectF& frame)
{
    // A negative width or height is turned positive first, so a width of -10.5 becomes 10.5 and
    // then rounds to 11.
    const QRectF r = frame.normalized();
    return {r.left(), r.top(), std::floor(r.width() + 0.5), std::floor(r.height() + 0.5)};
}

void paint(GraphicsContext& context, double progress, const QColor& fillColor)
{
    const double p = drawableProgress(progress);
    const QColor lightGray = QColor::fromRgbF(2 / 3.0, 2 / 3.0, 2 / 3.0);
    context.setFillColor(lightGray);
    for (const QPainterPath& outline : headOutlines())
        context.fillPath(outline, Qt::WindingFill);

    context.save();
    context.beginTransparencyLayer();
    QPainterPath disc;
    disc.addEllipse(kDisc);
    context.clip(disc);
    context.setStrokeColor(Qt::black);
    context.setLineWidth(kRingWidth);
    context.strokePath(ringPath());

    if (p > 0) {
        // Below the level: blue over the ring, and the glyph in black one unit higher.
        context.save();
        context.beginTransparencyLayer();
        // Top and height move together, which holds the bottom at 599: at 0.25 the band starts at
        // 449 and is 150 high.
        const QRectF band(0, fillLevel(p), 600, 600 * p);
        context.clipToRect(band);
        QPainterPath bandPath;
        bandPath.addRect(band);
        context.setFillColor(fillColor);
        context.fillPath(bandPath);
        // The clip and the colour are already in place, so this shift moves the glyph and not the
        // level.
        context.translate(0, -1);
        context.setFillColor(Qt::black);
        for (const QPainterPath& outline : headOutlines())
            context.fillPath(outline, Qt::WindingFill);
        context.endTransparencyLayer();
        context.restore();
    }
    context.endTransparencyLayer();
    context.restore();
}

} // namespace kestrow::drawing::progress
