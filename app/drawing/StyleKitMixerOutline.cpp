/*
 * Draws a mixer in one colour on a 1600 by 2600 canvas: a filled emblem and wordmark, thin rings
 * for the controls and a thicker line for the body. The shapes are computed once, on the first
 * draw, and kept by artwork(). Later draws only set the colour and line widths and replay the
 * stored paths, so the arguments must not influence the geometry.
 */
#include "DrawingCanvas.h"
#include "LogoArtwork.h"
#include "StyleKit.h"

#include <QFont>
#include <QtMath>

#include <cmath>
#include <vector>

namespace kestrow {

namespace {

constexpr qreal kThinLine = 17.5;
constexpr qreal kBodyLine = 35;
// Both radii are below half of kThinLine (8.75), so the stroke closes over the centre and a light
// shows as a solid disc about 17 in radius, not as a ring.
constexpr qreal kLightRadiusX = 8.41, kLightRadiusY = 8.30;

QPainterPath ellipse(QPointF centre, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

// The logo's face, scaled into the emblem's place inside its ring.
std::vector<QPainterPath> emblem()
{
    // The headphones' box is the reference for all five shapes. One shared transform keeps the
    // features in place relative to each other.
    const QRectF source = logo::headphones().boundingRect();
    const QRectF target(QPointF(737.08, 380.88), QPointF(863.24, 471.76));
    QTransform toEmblem;
    // QTransform applies the last call first: a point is moved so that the source corner is at 0,
    // then scaled, then moved to the target. The headphones' left edge thus lands on 737.08. Width
    // and height scale separately, so proportions follow the target box.
    toEmblem.translate(target.x(), target.y());
    toEmblem.scale(target.width() / source.width(), target.height() / source.height());
    toEmblem.translate(-source.x(), -source.y());
    std::vector<QPainterPath> shapes;
    for (const QPainterPath* shape : {&logo::headphones(), &logo::glasses(), &logo::nose(), &logo::lips(), &logo::chinMark()})
        shapes.push_back(toEmblem.map(*shape));
    return shapes;
}

QPainterPath wordmark()
{
    QFont font;
    // The size only sets the scale of the outlines before fitting. The text is stretched to a box
    // 370.24 wide and 52.25 high, so another default font changes the letter shapes but not the
    // space they take.
    font.setPixelSize(100);
    font.setBold(true);
    QPainterPath text;
    text.addText(0, 0, font, QStringLiteral("Kestrow"));
    const QRectF source = text.boundingRect();
    const QRectF target(QPointF(615.04, 522.71), QPointF(985.28, 574.96));
    QTransform fit;
    fit.translate(target.x(), target.y());
    fit.scale(target.width() / source.width(), target.height() / source.height());
    fit.translate(-source.x(), -source.y());
    return fit.map(text);
}

// The marks stroked 17.5 wide: knob rings with their arcs of lights, the
// master knob with its lights, the buttons, the preset lights and the emblem's ring.
std::vector<QPainterPath> controlRings()
{
    std::vector<QPainterPath> rings;
    const qreal columns[] = {371.16, 657.16, 943.16, 1229.16};
    const qreal rows[] = {796.20, 1100.39, 1404.585, 1708.78};
    // Offsets from a knob's centre, with negative y upwards: one light straight above and three
    // mirrored pairs falling away to the sides.
    const QPointF lightOffsets[] = {{0, -96.24},  {37.00, -93.05},  {-37.00, -93.05}, {72.88, -83.57},
                                    {-72.88, -83.57}, {106.55, -68.08}, {-106.55, -68.08}};
    // Sixteen knobs with seven lights and one ring each give 128 paths.
    for (const qreal y : rows) {
        for (const qreal x : columns) {
            for (const QPointF& offset : lightOffsets)
                rings.push_back(ellipse(QPointF(x, y) + offset, kLightRadiusX, kLightRadiusY));
            rings.push_back(ellipse({x, y}, 76.27, 75.22));
        }
    }
    const QPointF master(800.165, 1996.375);
    for (int k = 0; k < 14; ++k) {
        if (k == 7)
            continue; // none straight below the master knob
        // Sine for x and negative cosine for y start at the top and go clockwise. Steps are about
        // 25.7°, so k = 0 is straight above, k = 7 is 180°, and 13 lights remain.
        const qreal t = qDegreesToRadians(k * 360.0 / 14);
        rings.push_back(ellipse(master + QPointF(128.8 * std::sin(t), -127.03 * std::cos(t)), kLightRadiusX, kLightRadiusY));
    }
    rings.push_back(ellipse(master, 103.185, 101.765));
    for (const qreal x : {371.16, 553.415, 1046.905, 1229.165})
        rings.push_back(ellipse({x, 1996.38}, 52.715, 51.99));
    // Centres run from x = 962.51 to 962.51 + 3 * 56.08 = 1130.75.
    for (int k = 0; k < 4; ++k)
        rings.push_back(ellipse({962.51 + 56.08 * k, 1907.895}, kLightRadiusX, kLightRadiusY));
    rings.push_back(ellipse({800.16, 436.865}, 72.93, 71.935));
    return rings;
}

// Straight sides joined top and bottom by a shallow dome.
QPainterPath bodyOutline()
{
    constexpr qreal left = 219.00, right = 1381.32, top = 525.19, bottom = 2073.81;
    constexpr qreal midX = 800.16, topApex = 333.64, bottomApex = 2265.36;
    // Starts at the upper right corner and goes over the top, down the left side and under the
    // bottom. closeSubpath() then draws the right side.
    QPainterPath body(QPointF(right, top));
    // The control points lie straight above the corner and level with the apex, so the curve
    // leaves the side vertically and meets its other half horizontally, without a kink. The bottom
    // mirrors this with the same height: 525.19 - 333.64 and 2265.36 - 2073.81 are both 191.55.
    body.cubicTo(QPointF(right, top - 66.30), QPointF(midX + 370, topApex), QPointF(midX, topApex));
    body.cubicTo(QPointF(midX - 370, topApex), QPointF(left, top - 66.30), QPointF(left, top));
    body.lineTo(left, bottom);
    body.cubicTo(QPointF(left, bottom + 66.30), QPointF(midX - 370, bottomApex), QPointF(midX, bottomApex));
    body.cubicTo(QPointF(midX + 370, bottomApex), QPointF(right, bottom + 66.30), QPointF(right, bottom));
    body.closeSubpath();
    return body;
}

struct MixerArtwork {
    // Filled shapes: the emblem's five parts, then the wordmark.
    std::vector<QPainterPath> fills;
    std::vector<QPainterPath> rings;
    QPainterPath body;
};

const MixerArtwork& artwork()
{
    // The static is initialised once even if several threads draw first together, and is only read
    // afterwards.
    static const MixerArtwork art = [] {
        MixerArtwork a{emblem(), controlRings(), bodyOutline()};
        a.fills.push_back(wordmark());
        return a;
    }();
    return art;
}

} // namespace

void StyleKit::drawMixerOutline(GraphicsContext& context, const MixerOutlineArgs& args)
{
    const DrawingCanvas canvas(context, {1600, 2600}, args.frame, args.resizing);
    const MixerArtwork& art = artwork();
    context.setFillColor(args.mixerIconColor);
    for (const QPainterPath& shape : art.fills)
        context.fillPath(shape);
    context.setStrokeColor(args.mixerIconColor);
    context.setLineWidth(kThinLine);
    // Each mark on its own, so overlaps of a translucent colour show darker.
    for (const QPainterPath& ring : art.rings)
        context.strokePath(ring);
    context.setLineWidth(kBodyLine);
    context.strokePath(art.body);
}

} // namespace kestrow
