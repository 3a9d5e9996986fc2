/*
 * Draws a channel's knob: a round base, a notched grip turned by the level, and a soft highlight
 * over both. Everything is centred on the origin, so turning the context turns the knob about its
 * own middle. gripOutline supplies the grip's shape at rest, and the nested save and restore pairs
 * keep the turns and shadows from reaching later steps.
 */
#include "DrawingCanvas.h"
#include "KnobGeometry.h"
#include "KnobHighlight.h"
#include "StyleKit.h"

#include <QtMath>

#include <cmath>

namespace kestrow {

namespace {

constexpr int kNotches = 14;
constexpr qreal kGripRadius = 65;
constexpr qreal kShoulderRadius = 64;
constexpr qreal kNotchDepthRadius = 60;
constexpr qreal kNotchHalfAngle = 5;  // shoulder to notch point
// A notch takes 10 of its 25.71 degrees of pitch and the two rises take 3, which leaves a rim arc
// of about 12.71 degrees.
constexpr qreal kShoulderRise = 1.5;  // shoulder to rim, in degrees

// With y growing downwards, -90 degrees points up and larger angles run clockwise.
QPointF polar(qreal radius, qreal degrees)
{
    const qreal t = qDegreesToRadians(degrees);
    return {radius * std::cos(t), radius * std::sin(t)};
}

// A disc of radius 65 whose rim is cut by fourteen V notches, one pointing
// straight up and one straight down.
QPainterPath gripOutline()
{
    QPainterPath grip;
    const qreal pitch = 360.0 / kNotches;
    for (int k = 0; k < kNotches; ++k) {
        const qreal notch = -90 + k * pitch;
        const QPointF shoulderIn = polar(kShoulderRadius, notch - kNotchHalfAngle);
        if (k == 0)
            grip.moveTo(shoulderIn);
        else
            grip.lineTo(shoulderIn);
        grip.lineTo(polar(kNotchDepthRadius, notch));
        grip.lineTo(polar(kShoulderRadius, notch + kNotchHalfAngle));
        // For the first notch, at -90, the shoulders are at -95 and -85 and the rim runs from
        // -83.5 to about -70.79. The next notch's shoulder follows at about -69.29.
        const qreal rimFrom = notch + kNotchHalfAngle + kShoulderRise;
        const qreal rimTo = notch + pitch - kNotchHalfAngle - kShoulderRise;
        grip.lineTo(polar(kGripRadius, rimFrom));
        grip.connectPath(knob::circularArc({0, 0}, kGripRadius, rimFrom, rimTo));
    }
    // The last arc ends at 263.5 degrees, the same direction as -96.5, so closing draws the final
    // rise to the first shoulder at -95.
    grip.closeSubpath();
    return grip;
}

} // namespace

void StyleKit::drawChannelKnobPot(GraphicsContext& context, const ChannelKnobPotArgs& args)
{
    const DrawingCanvas canvas(context, {340, 274}, args.frame, args.resizing);
    const qreal level = knob::clampedLevel(args.chLevel);
    const QColor potGrey = QColor::fromRgbF(0.168f, 0.168f, 0.168f, 1);
    const QColor rim = QColor::fromRgbF(0.102f, 0.094f, 0.094f, 1);
    const Shadow castShadow{Qt::black, {-12, 6}, 21};
    const Shadow edgeShadow{Qt::black, {0, 0}, 12};
    // The level's turn is added to this one: the grip stands at -48 degrees for level 0 and at 52
    // for kLevelFullScale.
    constexpr qreal kPotTurn = -48;

    QPainterPath disc;
    disc.addEllipse(QPointF(0, 0), 100, 100);

    context.save();
    context.rotate(qDegreesToRadians(kPotTurn));
    {
        context.save();
        canvas.applyShadow(castShadow);
        context.setFillColor(potGrey);
        context.fillPath(disc);
        context.restore();
        // The restore above drops the cast shadow, so the rim is stroked with the edge shadow
        // instead.
        context.save();
        canvas.applyShadow(edgeShadow);
        context.setStrokeColor(rim);
        context.setLineWidth(2);
        context.strokePath(disc);
        context.restore();
    }
    {
        context.save();
        context.rotate(qDegreesToRadians(level * 100 / knob::kLevelFullScale));
        const QPainterPath grip = gripOutline();
        context.save();
        canvas.applyShadow(castShadow);
        context.setFillColor(potGrey);
        context.fillPath(grip);
        context.restore();
        context.save();
        canvas.applyShadow(edgeShadow);
        context.setStrokeColor(rim);
        context.setLineWidth(6);
        context.setLineCap(Qt::RoundCap);
        context.setLineJoin(Qt::BevelJoin);
        context.strokePath(grip);
        context.restore();
        context.restore();
    }
    context.restore();

    // Both turns are undone by now, so the highlight keeps its direction while the grip moves
    // beneath it.
    context.save();
    context.setAlpha(0.4);
    drawSoftHighlight(context, disc, {0, 0});
    context.restore();
}

} // namespace kestrow
