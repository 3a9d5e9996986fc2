#pragma once

#include "DrawingArguments.h"
#include "GraphicsContext.h"

#include <QPainterPath>
#include <QPointF>

// Geometry shared by the knob drawings. Angles are in degrees in the drawing
// space, where y grows downward: 0° points right, +90° straight down, and a
// growing angle turns clockwise on screen. Every knob track uses this one
// convention.
namespace kestrow::knob {

constexpr qreal kLevelFullScale = 255;

// A knob level as the drawings take it: within 0-255, so that no level can
// light more than the full track.
[[nodiscard]] qreal clampedLevel(qreal level);

// The channel knobs' indicator ellipse: centre (centreX, 246), semi-axes 227.5 x 185.
[[nodiscard]] QPointF indicatorEllipsePoint(qreal degrees, qreal centreX = 170);
// The part of the indicator ellipse from `from` to `to` (to >= from).
[[nodiscard]] QPainterPath indicatorEllipseArc(qreal from, qreal to, qreal centreX = 170);

// The part of the indicator ellipse from `from` to `to` as a closed band
// 2 * halfWidth wide with round ends: the outline of that arc stroked with
// round caps, made without a stroker.
[[nodiscard]] QPainterPath indicatorEllipseBand(qreal from, qreal to, qreal halfWidth, qreal centreX = 170);

// The arched band of the channel knobs' track, closed, 36 wide about the
// indicator ellipse between rounded ends; clip and rim of all three faces.
[[nodiscard]] QPainterPath channelTrackBand();
// The outline of that band stroked 6 wide with round joins, made once;
// filled with the odd-even rule.
[[nodiscard]] const QPainterPath& channelTrackRim();

// The outline of `path` stroked `width` wide: a stroke as a fill, for
// outlines drawn again every frame.
[[nodiscard]] QPainterPath strokeOutline(const QPainterPath& path, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join);

// A circular arc about `centre` from `from` to `to` degrees, turning clockwise.
[[nodiscard]] QPainterPath circularArc(QPointF centre, qreal radius, qreal from, qreal to);

// The lit part of a track ends at whole level bytes, the mixer's own steps,
// so that a picture of its moving end can be kept for each.
constexpr int kTrackSteps = static_cast<int>(kLevelFullScale) + 1;
// The step of the track at `level`, 0 to kTrackSteps - 1.
[[nodiscard]] int trackStep(qreal level);

// The grip turns in steps of a sixty-fourth of its notch pitch, about one
// level byte. It looks the same every notch, so it is drawn turned within
// one notch only, and a picture of each step can be kept.
constexpr int kGripStepsPerNotch = 64;
// The step of the grip at `level`, 0 to kGripStepsPerNotch - 1.
[[nodiscard]] int gripStep(qreal level);
// The grip's turn at a step, in degrees.
[[nodiscard]] qreal gripTurn(int step);
// A level at which the grip stands at `step`.
[[nodiscard]] qreal levelOfGripStep(int step);

// The knob pot's parts: the body stands still, the grip (with the sheen over
// it) turns with the level.
enum class PotPart { Body, Grip };
void drawPotPart(GraphicsContext& context, const ChannelKnobPotArgs& args, PotPart part);

// A part of the knob pot placed with its centre at (171, 189.78) of a
// 340 x 340 knob canvas.
void placePot(GraphicsContext& context, qreal level, PotPart part);

} // namespace kestrow::knob
