#include "drawing/ProgressArtwork.h"

#include "drawing/HeadArtwork.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrow::drawing::progress {
namespace {

constexpr double kRingWidth = 6;

QPainterPath ringPath()
{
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
    if (!std::isfinite(progress))
        return 0;
    return std::clamp(progress, 0.0, 1.0);
}

double fillLevel(double progress)
{
    return 599 - 600 * drawableProgress(progress);
}

QRectF snappedFrame(const QRectF& frame)
{
    const QRectF r = frame.normalized();
    return {r.left(), r.top(), std::floor(r.width() + 0.5), std::floor(r.height() + 0.5)};
}

void paint(QPainter& painter, double progress)
{
    const double p = drawableProgress(progress);
    painter.setPen(Qt::NoPen);
    for (const QPainterPath& outline : headOutlines())
        painter.fillPath(outline, QColor(Qt::lightGray));

    painter.save();
    QPainterPath disc;
    disc.addEllipse(kDisc);
    painter.setClipPath(disc, Qt::IntersectClip);
    QPen ring(Qt::black, kRingWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.strokePath(ringPath(), ring);

    if (p > 0) {
        // The band from the level down to the canvas's foot, blue, and the glyph over
        // it one unit higher in black.
        const QRectF band(0, fillLevel(p), 600, 600 * p);
        painter.setClipRect(band, Qt::IntersectClip);
        painter.fillRect(band, QColor::fromRgbF(0.255f, 0.552f, 1.0f));
        painter.translate(0, -1);
        for (const QPainterPath& outline : headOutlines())
            painter.fillPath(outline, Qt::black);
    }
    painter.restore();
}

} // namespace kestrow::drawing::progress
