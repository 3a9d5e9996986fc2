/*
 * Draws the two handles of a range slider at a fixed size, placed from the frame's top left
 * corner; the frame's width and height play no part. Each handle combines shadowed white lines
 * with a raised shape and a clipped label. The helpers change or rely on the context's colours and
 * line settings, so the public methods set these in order and wrap the work in save and restore.
 */
#include "StyleKit.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

namespace kestrow {

namespace {

constexpr qreal kSystemFontSize = 14;

QColor handleShadowColor() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.8f); }

// Strokes with the colour, width and cap already set by the caller; only the shadow is local to
// this call.
void strokeWithShadow(GraphicsContext& context, const QPainterPath& path, const Shadow& shadow)
{
    context.save();
    context.setShadow(shadow);
    context.strokePath(path);
    context.restore();
}

// A filled white shape with an inner shadow and a shadowed white edge.
void drawRaisedShape(GraphicsContext& context, const QPainterPath& shape, const Shadow& shadow)
{
    context.setFillColor(Qt::white);
    context.fillPath(shape);
    // Must follow the fill, which would otherwise paint over the inner shadow. The edge comes last
    // and covers the rim.
    context.fillInnerShadow(shape, shadow);
    context.setStrokeColor(Qt::white);
    context.setLineWidth(1);
    strokeWithShadow(context, shape, shadow);
}

// A one-line label centred in `rect`, clipped to it, with an inner shadow.
void drawLabel(GraphicsContext& context, const QString& text, const QRectF& rect, qreal pixelSize, const QColor& color,
               const Shadow& shadow)
{
    if (text.isEmpty())
        return;
    QFont font;
    // Pixel sizes are whole numbers, so a fraction would be cut off.
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(QFont::Black);
    const QFontMetricsF metrics(font);
    // addText() wants the baseline, hence the ascent added to this top. Centring uses the font's
    // full height, so labels with and without descenders sit at the same level.
    const qreal top = rect.y() + (rect.height() - metrics.height()) / 2;
    QPainterPath label;
    label.addText(rect.x() + (rect.width() - metrics.horizontalAdvance(text)) / 2, top + metrics.ascent(), font, text);
    context.save();
    // Text wider than the rectangle is cut off on both sides, since it stays centred.
    context.clipToRect(rect);
    context.setFillColor(color);
    context.fillPath(label);
    context.fillInnerShadow(label, shadow);
    context.restore();
}

} // namespace

void StyleKit::drawRangeSliderWidthHandle(GraphicsContext& context, const RangeSliderWidthHandleArgs& args)
{
    const QPointF origin = args.frame.topLeft();
    const Shadow shadow{handleShadowColor(), {0, 1}, 2};
    // Chooses the side of the arm: it starts at x = 11 + 10 = 21 when the orientation is on the
    // left, otherwise at x = 1. barX below uses the same two values, so arm and bar stay joined.
    const qreal mirror = args.rangeSliderOrientationIsOnLeft ? -1 : 1;

    context.save();
    context.setStrokeColor(Qt::white);
    context.setLineWidth(1);
    context.setLineJoin(Qt::RoundJoin);
    // Leaves the bar at its middle, y = 12 between 1 and 23, runs in to x = 11 and drops to y =
    // 27, the top of the circle.
    QPainterPath arm(origin + QPointF(11 - mirror * 10, 12));
    arm.lineTo(origin + QPointF(11, 12));
    arm.lineTo(origin + QPointF(11, 27));
    strokeWithShadow(context, arm, shadow);

    const qreal barX = args.rangeSliderOrientationIsOnLeft ? 21 : 1;
    QPainterPath bar(origin + QPointF(barX, 1));
    bar.lineTo(origin + QPointF(barX, 23));
    context.setLineWidth(2);
    context.setLineCap(Qt::RoundCap);
    strokeWithShadow(context, bar, shadow);
    context.restore();

    context.save();
    // Centred on x = 3 + 8 = 11, directly under the arm.
    const QRectF circleRect(origin + QPointF(3, 27), QSizeF(16, 16));
    QPainterPath circle;
    circle.addEllipse(circleRect);
    drawRaisedShape(context, circle, shadow);
    drawLabel(context, args.rangeSliderWidthHandleText, circleRect, kSystemFontSize, args.rangeSliderWidthHandleTextColor,
              shadow);
    context.restore();
}

void StyleKit::drawRangeSliderPanHandle(GraphicsContext& context, const QRectF& frame)
{
    const QPointF origin = frame.topLeft();
    // The offset is opposite to the width handle's.
    const Shadow shadow{handleShadowColor(), {0, -1}, 2};

    context.save();
    // Starts half a unit below the tag, which ends at y = 11, and shares its centre, x = 1 + 10 =
    // 11.
    QPainterPath pole(origin + QPointF(11, 11.5));
    pole.lineTo(origin + QPointF(11, 42.5));
    context.setStrokeColor(Qt::white);
    context.setLineWidth(2);
    context.setLineCap(Qt::RoundCap);
    context.setLineJoin(Qt::RoundJoin);
    strokeWithShadow(context, pole, shadow);

    QPainterPath tag;
    tag.addRoundedRect(QRectF(origin + QPointF(1, 1), QSizeF(20, 10)), 2, 2);
    drawRaisedShape(context, tag, shadow);
    // The label's box is one unit taller than the tag but has the same centre, y = 6, so the text
    // gets more room before it is clipped.
    drawLabel(context, QStringLiteral("PAN"), QRectF(origin + QPointF(1, 0.5), QSizeF(20, 11)), 8, panIndicator(), shadow);
    context.restore();
}

} // namespace kestrow
