#include "DrawingCanvas.h"
#include "KnobArtwork.h"
#include "KnobGeometry.h"
#include "StyleKit.h"

#include <QtMath>

#include <cmath>

namespace kestrow {

namespace {

const QPointF kTrackCentre(170, 192);
constexpr qreal kInnerRadius = 112, kOuterRadius = 148, kCentreLineRadius = 130;
// Both ends 35.7° below the horizontal; the track runs clockwise between them.
constexpr qreal kLeftEnd = 144.3, kRightEnd = 395.7;
constexpr qreal kFullScaleLength = 570;
constexpr qreal kDashGap = 571; // longer than the whole arc: one dash
constexpr qreal kLowLevel = 14;

QPointF onCircle(qreal radius, qreal degrees)
{
    const qreal t = qDegreesToRadians(degrees);
    return kTrackCentre + QPointF(radius * std::cos(t), radius * std::sin(t));
}

// A horseshoe band between radius 112 and 148, open at the bottom, its ends
// closed by half circles that bulge into the opening.
QPainterPath masterTrackBand()
{
    QPainterPath band = knob::circularArc(kTrackCentre, kOuterRadius, kLeftEnd, kRightEnd);
    band.connectPath(knob::circularArc(onCircle(kCentreLineRadius, kRightEnd), 18, kRightEnd, kRightEnd + 180));
    QPainterPath inner = knob::circularArc(kTrackCentre, kInnerRadius, kLeftEnd, kRightEnd).toReversed();
    band.connectPath(inner);
    band.connectPath(knob::circularArc(onCircle(kCentreLineRadius, kLeftEnd), 18, kLeftEnd + 180, kLeftEnd + 360));
    band.closeSubpath();
    return band;
}

// Below the low level the lit arc turns back into the opening, where the
// clip hides it, so the lit part shrinks to a sliver in the rounded end.
qreal startTurn(qreal level) { return level < kLowLevel ? kLowLevel - level : 0; }
qreal litLength(qreal level) { return level / knob::kLevelFullScale * kFullScaleLength; }

QRectF capBox(qreal degrees)
{
    constexpr qreal halfWidth = 18;
    const QPointF centre = onCircle(kCentreLineRadius, degrees);
    return {centre.x() - halfWidth, centre.y() - halfWidth, 2 * halfWidth, 2 * halfWidth};
}

} // namespace

void knob::MasterKnobArtwork::drawFace(GraphicsContext& context) const
{
    context.drawCached(QStringLiteral("masterKnobFace"), paintedBounds({340, 340}, {0, 0, 340, 340}, ResizingBehavior::Stretch),
                       [](GraphicsContext& c) { knob::placePot(c, 0, knob::PotPart::Body); });
}

void knob::MasterKnobArtwork::drawTrack(GraphicsContext& context, qreal shadowScale, qreal level) const
{
    static const QPainterPath band = masterTrackBand();
    static const QPainterPath rim = knob::strokeOutline(band, 12, Qt::RoundCap, Qt::RoundJoin);
    static const QPainterPath levelArc = knob::circularArc({0, 0}, kCentreLineRadius, kLeftEnd, kRightEnd);
    level = knob::trackStep(level);

    context.save();
    context.setShadow(trackGlow_.scaled(shadowScale));
    context.beginTransparencyLayer();
    context.clip(band);
    {
        context.save();
        context.translate(kTrackCentre.x(), kTrackCentre.y());
        context.rotate(qDegreesToRadians(-startTurn(level)));
        context.setShadow(StyleKit::volumeGlow().scaled(shadowScale));
        context.setStrokeColor(indicator_);
        context.setLineWidth(36);
        context.setLineCap(Qt::RoundCap);
        context.setLineJoin(Qt::RoundJoin);
        context.setLineDash(0, {litLength(level), kDashGap});
        context.strokePath(levelArc);
        context.restore();
    }
    // The rim never moves: a copy, not a fill, every frame.
    context.drawCached(QStringLiteral("masterTrackRim"), rim.boundingRect(), [&](GraphicsContext& c) {
        c.setFillColor(StyleKit::darkGray());
        c.fillPath(rim);
    });
    context.endTransparencyLayer();
    context.restore();
}

QRectF knob::MasterKnobArtwork::trackBounds() const
{
    const qreal reach = kOuterRadius + 6 + 2 * trackGlow_.blurRadius;
    return {kTrackCentre.x() - reach, kTrackCentre.y() - reach, 2 * reach, 2 * reach};
}

qreal knob::MasterKnobArtwork::trackPosition(QPointF point) const
{
    // Clockwise from the bottom of the opening, so the whole track lies in one turn.
    const QPointF p = point - kTrackCentre;
    const qreal degrees = qRadiansToDegrees(std::atan2(p.y(), p.x()));
    return degrees < 90 ? degrees + 360 : degrees;
}

qreal knob::MasterKnobArtwork::litEnd(qreal level) const
{
    const qreal clamped = knob::trackStep(level);
    return kLeftEnd - startTurn(clamped) + qRadiansToDegrees(litLength(clamped) / kCentreLineRadius);
}

QRectF knob::MasterKnobArtwork::movingEnds(qreal level) const
{
    const qreal clamped = knob::trackStep(level);
    const QRectF end = capBox(litEnd(clamped));
    return startTurn(clamped) > 0 ? end | capBox(kLeftEnd - startTurn(clamped)) : end;
}

// As the channel knob: copied when it stands, drawn over its cached face when it moves.
void StyleKit::drawMasterKnob(GraphicsContext& context, const MasterKnobArgs& args)
{
    const QString key = QStringLiteral("masterKnob|%1|%2|%3|%4")
                            .arg(frameKey(args.frame, args.resizing), shadowKey(args.knobTrackGlow))
                            .arg(args.masterKnobIndicatorColor.rgba(), 0, 16)
                            .arg(knob::clampedLevel(args.chLevel));
    context.drawCached(key, paintedBounds({340, 340}, args.frame, args.resizing), [&](GraphicsContext& c) {
        knob::drawKnob(c, knob::MasterKnobArtwork(args.masterKnobIndicatorColor, args.knobTrackGlow), args.frame,
                       args.resizing, args.chLevel);
    });
}

} // namespace kestrow
