#include "DrawingCanvas.h"
#include "KnobArtwork.h"
#include "KnobGeometry.h"
#include "StyleKit.h"

#include <QtMath>

#include <cmath>

namespace kestrow {

namespace {

constexpr qreal kPlateLeft = 9, kPlateRight = 331, kPlateTop = 52, kPlateBottom = 306.78;
constexpr qreal kPlateCorner = 14;
constexpr qreal kArcFixedEnd = -135; // on the indicator ellipse, just beyond the band's left tip
constexpr qreal kArcFullSweep = 81;

QPainterPath plateRectangle()
{
    QPainterPath plate;
    plate.addRoundedRect(QRectF(kPlateLeft, kPlateTop, kPlateRight - kPlateLeft, kPlateBottom - kPlateTop), kPlateCorner,
                         kPlateCorner);
    return plate;
}

// The plate lies around and below the track, never under it.
const QPainterPath& plateOutline()
{
    static const QPainterPath outline = plateRectangle().subtracted(knob::channelTrackBand());
    return outline;
}

// Four corner brackets along the plate's edge; the middle of the top and
// bottom edges stays open.
QPainterPath cornerBrackets()
{
    constexpr qreal top = 52, bottom = 307, middle = 169, r = kPlateCorner;
    QPainterPath brackets;
    for (const qreal side : {kPlateRight, kPlateLeft}) {
        const qreal inward = side == kPlateRight ? -1 : 1;
        const qreal end = side == kPlateRight ? 241.57 : 98.43;
        for (const qreal edge : {top, bottom}) {
            const qreal towardsEdge = edge == top ? -1 : 1;
            brackets.moveTo(side, middle);
            brackets.lineTo(side, edge - towardsEdge * r);
            brackets.quadTo(side, edge, side + inward * r, edge);
            brackets.lineTo(end, edge);
        }
    }
    return brackets;
}

void drawFacePlate(GraphicsContext& context)
{
    const QColor cream = QColor::fromRgbF(1, 0.94f, 0.817f, 1);
    const QGradientStops stops{{0, Qt::black}, {0.1, mixed(Qt::black, cream, 0.5)}, {0.52, cream}, {1, Qt::black}};
    context.save();
    context.setAlpha(0.1);
    context.beginTransparencyLayer();
    context.clip(plateOutline());
    context.clip(plateRectangle());
    context.drawLinearGradient(stops, {170, 93.33}, {170, 288.96});
    context.endTransparencyLayer();
    context.restore();
}

// Plate, brackets and the pot's body: what does not move with the level.
void drawFace(GraphicsContext& context)
{
    drawFacePlate(context);
    context.setStrokeColor(StyleKit::gray());
    context.setLineWidth(1);
    context.setLineCap(Qt::RoundCap);
    context.setLineJoin(Qt::RoundJoin);
    context.strokePath(cornerBrackets());
    knob::placePot(context, 0, knob::PotPart::Body);
}

constexpr QPointF kEllipseCentre(170, 246);
constexpr qreal kEllipseSemiX = 227.5, kEllipseSemiY = 185;
constexpr qreal kLitHalfWidth = 19;

} // namespace

void knob::ChannelKnobArtwork::drawFace(GraphicsContext& context) const
{
    context.drawCached(QStringLiteral("channelKnobFace"), paintedBounds({340, 340}, {0, 0, 340, 340}, ResizingBehavior::Stretch),
                       [](GraphicsContext& c) { kestrow::drawFace(c); });
}

void knob::ChannelKnobArtwork::drawTrack(GraphicsContext& context, qreal shadowScale, qreal level) const
{
    static const QPainterPath band = knob::channelTrackBand();
    context.save();
    context.setShadow(trackGlow_.scaled(shadowScale));
    context.beginTransparencyLayer();
    // A level of 0 lights nothing: the arc has no length and leaves no dot.
    if (knob::trackStep(level) > 0) {
        context.save();
        context.beginTransparencyLayer();
        context.clipToRect(band.boundingRect());
        context.setShadow(StyleKit::volumeGlow().scaled(shadowScale));
        context.setFillColor(StyleKit::volumeIndicator());
        // The lit arc, 38 wide with round ends, as a filled outline.
        context.fillPath(knob::indicatorEllipseBand(kArcFixedEnd, litEnd(level), kLitHalfWidth));
        // Then only what lies in the band stays: the band as a kept mask
        // instead of a clip made anew from its outline every frame. The two
        // differ only along the band's edge, which the rim covers.
        context.clearShadow();
        context.setBlendMode(QPainter::CompositionMode_DestinationIn);
        context.drawCachedLayer(QStringLiteral("channelTrackBandMask"), band.boundingRect(), [](GraphicsContext& c) {
            c.setFillColor(Qt::black);
            c.fillPath(band);
        });
        context.endTransparencyLayer();
        context.restore();
    }
    // The rim never moves: a copy, not a fill, every frame.
    const QPainterPath& rim = knob::channelTrackRim();
    context.drawCached(QStringLiteral("channelTrackRim"), rim.boundingRect(), [&](GraphicsContext& c) {
        c.setFillColor(StyleKit::darkGray());
        c.fillPath(rim, Qt::OddEvenFill);
    });
    context.endTransparencyLayer();
    context.restore();
}

QRectF knob::ChannelKnobArtwork::trackBounds() const
{
    static const QRectF band = knob::channelTrackRim().boundingRect();
    const qreal glow = 2 * trackGlow_.blurRadius;
    return band.adjusted(-glow, -glow, glow, glow);
}

qreal knob::ChannelKnobArtwork::trackPosition(QPointF point) const
{
    const QPointF p = point - kEllipseCentre;
    return qRadiansToDegrees(std::atan2(p.y() / kEllipseSemiY, p.x() / kEllipseSemiX));
}

qreal knob::ChannelKnobArtwork::litEnd(qreal level) const
{
    return kArcFixedEnd + knob::trackStep(level) / knob::kLevelFullScale * kArcFullSweep;
}

QRectF knob::ChannelKnobArtwork::movingEnds(qreal level) const
{
    const QPointF end = knob::indicatorEllipsePoint(litEnd(level));
    return {end.x() - kLitHalfWidth, end.y() - kLitHalfWidth, 2 * kLitHalfWidth, 2 * kLitHalfWidth};
}

// A knob that stands is copied from the finished drawing at its level; one
// that moves is drawn over its cached face.
void StyleKit::drawChannelKnob(GraphicsContext& context, const ChannelKnobArgs& args)
{
    const QString key = QStringLiteral("channelKnob|%1|%2|%3")
                            .arg(frameKey(args.frame, args.resizing), shadowKey(args.knobTrackGlow))
                            .arg(knob::clampedLevel(args.chLevel));
    context.drawCached(key, paintedBounds({340, 340}, args.frame, args.resizing), [&](GraphicsContext& c) {
        knob::drawKnob(c, knob::ChannelKnobArtwork(args.knobTrackGlow), args.frame, args.resizing, args.chLevel);
    });
}

} // namespace kestrow
