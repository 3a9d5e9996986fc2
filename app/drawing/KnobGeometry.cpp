#include "KnobGeometry.h"


#include <QPainterPathStroker>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace kestrow::knob {

namespace {

constexpr qreal kEllipseCentreY = 246;
constexpr qreal kSemiAxisX = 227.5;
constexpr qreal kSemiAxisY = 185;
constexpr qreal kBandHalfWidth = 18;
// Where the band's rounded ends sit on the ellipse.
constexpr qreal kBandLeftEnd = -127.2;
constexpr qreal kBandRightEnd = -52.8;
constexpr int kSamplesPerDegree = 2;

QPointF outwardNormal(qreal degrees)
{
    const qreal t = qDegreesToRadians(degrees);
    const QPointF n(kSemiAxisY * std::cos(t), kSemiAxisX * std::sin(t));
    return n / std::hypot(n.x(), n.y());
}

} // namespace

qreal clampedLevel(qreal level)
{
    if (std::isnan(level))
        return 0;
    return std::clamp(level, 0.0, kLevelFullScale);
}

int trackStep(qreal level) { return static_cast<int>(std::lround(clampedLevel(level))); }

QPointF indicatorEllipsePoint(qreal degrees, qreal centreX)
{
    const qreal t = qDegreesToRadians(degrees);
    return {centreX + kSemiAxisX * std::cos(t), kEllipseCentreY + kSemiAxisY * std::sin(t)};
}

QPainterPath indicatorEllipseArc(qreal from, qreal to, qreal centreX)
{
    QPainterPath path(indicatorEllipsePoint(from, centreX));
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) * kSamplesPerDegree)));
    for (int i = 1; i <= steps; ++i)
        path.lineTo(indicatorEllipsePoint(from + (to - from) * i / steps, centreX));
    return path;
}

QPainterPath indicatorEllipseBand(qreal from, qreal to, qreal halfWidth, qreal centreX)
{
    // Sampled as indicatorEllipseArc samples, so the band follows that arc.
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) * kSamplesPerDegree)));
    auto along = [&](int i) { return from + (to - from) * i / steps; };
    auto point = [&](int i) { return indicatorEllipsePoint(along(i), centreX); };

    QPainterPath band;
    band.setFillRule(Qt::WindingFill);
    band.moveTo(point(0) + outwardNormal(from) * halfWidth);
    for (int i = 1; i <= steps; ++i)
        band.lineTo(point(i) + outwardNormal(along(i)) * halfWidth);
    // Round end: half a circle from the outer edge round to the inner one.
    const QPointF endNormal = outwardNormal(to);
    const qreal endStart = qRadiansToDegrees(std::atan2(endNormal.y(), endNormal.x()));
    band.connectPath(circularArc(point(steps), halfWidth, endStart, endStart + 180));
    for (int i = steps; i >= 0; --i)
        band.lineTo(point(i) - outwardNormal(along(i)) * halfWidth);
    const QPointF startNormal = outwardNormal(from);
    const qreal startStart = qRadiansToDegrees(std::atan2(-startNormal.y(), -startNormal.x()));
    band.connectPath(circularArc(point(0), halfWidth, startStart, startStart + 180));
    band.closeSubpath();
    return band;
}

QPainterPath channelTrackBand() { return indicatorEllipseBand(kBandLeftEnd, kBandRightEnd, kBandHalfWidth); }

const QPainterPath& channelTrackRim()
{
    // The band's edge 3 out and 3 in: the same as stroking it with round
    // joins, with far fewer segments than a stroker makes.
    static const QPainterPath rim = [] {
        QPainterPath path = indicatorEllipseBand(kBandLeftEnd, kBandRightEnd, kBandHalfWidth + 3);
        path.addPath(indicatorEllipseBand(kBandLeftEnd, kBandRightEnd, kBandHalfWidth - 3));
        path.setFillRule(Qt::OddEvenFill);
        return path;
    }();
    return rim;
}

QPainterPath strokeOutline(const QPainterPath& path, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    QPainterPath outline = stroker.createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

QPainterPath circularArc(QPointF centre, qreal radius, qreal from, qreal to)
{
    // Qt counts angles anticlockwise on screen; ours turn clockwise.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    path.arcMoveTo(box, -from);
    path.arcTo(box, -from, -(to - from));
    return path;
}

void placePot(GraphicsContext& context, qreal level, PotPart part)
{
    const QRectF frame(0, 32.78, 340, 274);
    context.save();
    // Shadows keep their blur at any size, so at a small size the cast
    // shadows reach past the knob: the frame holds everything the pot draws.
    context.clipToRect(frame);
    context.translate(frame.x() + 171, frame.y() + 157);
    drawPotPart(context, {QRectF(QPointF(0, 0), frame.size()), ResizingBehavior::Stretch, level}, part);
    context.restore();
}

} // namespace kestrow::knob
