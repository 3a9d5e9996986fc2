/*
 * Draws a knob's pot as a fixed disc with a notched grip that turns with the level, and converts
 * between levels and grip positions. The level is clamped, rounded to a step by gripStep and
 * turned into an angle by gripTurn, so levels close together can share one drawing. Steps cover a
 * single notch pitch, because the grip's outline repeats after each one. The body has to be drawn
 * before the grip, which lies on top of it.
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
constexpr qreal kShoulderRise = 1.5;  // shoulder to rim, in degrees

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
    // The pitch is about 25.71 degrees. For the notch at -90 the shoulders lie at -95 and -85, and
    // the rim runs from -83.5 to about -70.79, which is 1.5 degrees short of the next shoulder.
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
        const qreal rimFrom = notch + kNotchHalfAngle + kShoulderRise;
        const qreal rimTo = notch + pitch - kNotchHalfAngle - kShoulderRise;
        grip.lineTo(polar(kGripRadius, rimFrom));
        grip.connectPath(knob::circularArc({0, 0}, kGripRadius, rimFrom, rimTo));
    }
    // The last rim arc stops 1.5 degrees short of the first shoulder; closing the path draws that
    // remaining edge.
    grip.closeSubpath();
    return grip;
}

// The grip's outline and its rim, made once: the grip is drawn every frame a level moves.
const QPainterPath& grip()
{
    static const QPainterPath outline = gripOutline();
    return outline;
}

const QPainterPath& gripRim()
{
    // The stroke is turned into a fillable outline, so the rim can go through fillTurningPath just
    // as the grip does.
    static const QPainterPath rim = knob::strokeOutline(grip(), 6, Qt::RoundCap, Qt::BevelJoin);
    return rim;
}

const QColor kPotGrey = QColor::fromRgbF(0.168f, 0.168f, 0.168f, 1);
const QColor kRim = QColor::fromRgbF(0.102f, 0.094f, 0.094f, 1);
const Shadow kCastShadow{Qt::black, {-12, 6}, 21};
const Shadow kEdgeShadow{Qt::black, {0, 0}, 12};
constexpr qreal kPotTurn = -48;

QPainterPath potDisc()
{
    QPainterPath disc;
    disc.addEllipse(QPointF(0, 0), 100, 100);
    return disc;
}

void drawBody(GraphicsContext& context, const DrawingCanvas& canvas)
{
    const QPainterPath disc = potDisc();
    context.save();
    context.rotate(qDegreesToRadians(kPotTurn));
    // Fill and edge each get their own save and restore, so the cast shadow set for the fill does
    // not carry over to the stroke.
    context.save();
    canvas.applyShadow(kCastShadow);
    context.setFillColor(kPotGrey);
    context.fillPath(disc);
    context.restore();
    context.save();
    canvas.applyShadow(kEdgeShadow);
    context.setStrokeColor(kRim);
    context.setLineWidth(2);
    context.strokePath(disc);
    context.restore();
    context.restore();
}

void drawGrip(GraphicsContext& context, const DrawingCanvas& canvas, qreal level)
{
    context.save();
    context.rotate(qDegreesToRadians(knob::gripTurn(knob::gripStep(level))));
    context.save();
    canvas.applyShadow(kCastShadow);
    context.setFillColor(kPotGrey);
    // The cast shadow is blurred far more widely than the notches are deep:
    // it looks the same at every turn.
    context.fillTurningPath(QStringLiteral("knobGrip"), grip(), GraphicsContext::ShadowTurn::Never);
    context.restore();
    context.save();
    canvas.applyShadow(kEdgeShadow);
    context.setFillColor(kRim);
    context.fillTurningPath(QStringLiteral("knobGripRim"), gripRim());
    context.restore();
    context.restore();

    // Drawn once the turn has been undone, so the highlight stays in place while the grip moves
    // beneath it.
    context.save();
    context.setAlpha(0.4);
    drawSoftHighlight(context, QStringLiteral("pot"), potDisc(), {0, 0});
    context.restore();
}

constexpr qreal kGripStepDegrees = 360.0 / kNotches / knob::kGripStepsPerNotch;
// From level 0 to full scale the grip turns through 100 degrees, from -48 to 52.
constexpr qreal kGripTurnPerLevel = 100 / knob::kLevelFullScale;

} // namespace

// The remainder of a negative number is negative in C++, so the step count is added and the
// remainder taken again to land in 0 to steps - 1. With 10 steps to a notch, level 0 would give
// -18.67, rounded to -19; -19 % 10 is -9, which becomes 1.
int knob::gripStep(qreal level)
{
    constexpr int steps = knob::kGripStepsPerNotch;
    const auto step = static_cast<int>(std::lround((kPotTurn + level * kGripTurnPerLevel) / kGripStepDegrees));
    return (step % steps + steps) % steps;
}

qreal knob::gripTurn(int step) { return step * kGripStepDegrees; }

// Gives one level that shows this step, not the level the step came from, since levels a whole
// notch pitch apart share a step. Step 0 gives 0.48 of full scale, where the turn from -48 reaches
// 0.
qreal knob::levelOfGripStep(int step) { return (gripTurn(step) - kPotTurn) / kGripTurnPerLevel; }

void knob::drawPotPart(GraphicsContext& context, const ChannelKnobPotArgs& args, PotPart part)
{
    const DrawingCanvas canvas(context, {340, 274}, args.frame, args.resizing);
    if (part == PotPart::Body)
        drawBody(context, canvas);
    else
        drawGrip(context, canvas, knob::clampedLevel(args.chLevel));
}

void StyleKit::drawChannelKnobPot(GraphicsContext& context, const ChannelKnobPotArgs& args)
{
    knob::drawPotPart(context, args, knob::PotPart::Body);
    knob::drawPotPart(context, args, knob::PotPart::Grip);
}

} // namespace kestrow
