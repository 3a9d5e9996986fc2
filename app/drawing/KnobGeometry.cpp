#include "KnobGeometry.h"

#include "DrawingCanvas.h"
#include "StyleKit.h"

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

QPainterPath channelTrackBand()
{
    const int steps = static_cast<int>((kBandRightEnd - kBandLeftEnd) * kSamplesPerDegree);
    auto along = [&](int i) { return kBandLeftEnd + (kBandRightEnd - kBandLeftEnd) * i / steps; };

    QPainterPath band;
    band.setFillRule(Qt::WindingFill);
    const QPointF leftCentre = indicatorEllipsePoint(kBandLeftEnd);
    band.moveTo(leftCentre + outwardNormal(kBandLeftEnd) * kBandHalfWidth);
    for (int i = 1; i <= steps; ++i)
        band.lineTo(indicatorEllipsePoint(along(i)) + outwardNormal(along(i)) * kBandHalfWidth);
    // Right end: half a circle from the outer edge round to the inner one.
    const QPointF rightCentre = indicatorEllipsePoint(kBandRightEnd);
    const QPointF rightNormal = outwardNormal(kBandRightEnd);
    const qreal rightStart = qRadiansToDegrees(std::atan2(rightNormal.y(), rightNormal.x()));
    band.connectPath(circularArc(rightCentre, kBandHalfWidth, rightStart, rightStart + 180));
    for (int i = steps; i >= 0; --i)
        band.lineTo(indicatorEllipsePoint(along(i)) - outwardNormal(along(i)) * kBandHalfWidth);
    const QPointF leftNormal = outwardNormal(kBandLeftEnd);
    const qreal leftStart = qRadiansToDegrees(std::atan2(-leftNormal.y(), -leftNormal.x()));
    band.connectPath(circularArc(leftCentre, kBandHalfWidth, leftStart, leftStart + 180));
    band.closeSubpath();
    return band;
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

void placePot(GraphicsContext& context, qreal level)
{
    placeDrawing(context, QRectF(0, 32.78, 340, 274), [&](const QRectF& frame) {
        context.translate(171, 157);
        StyleKit::drawChannelKnobPot(context, {frame, ResizingBehavior::Stretch, level});
    });
}

} // namespace kestrow::knob
