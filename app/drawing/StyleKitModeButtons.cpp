/*
 * Paints round buttons on a 200 by 200 canvas from a ButtonLook, which holds everything that
 * differs between states. A public method picks the pressed or released look, drawButtonFace()
 * builds a cache key from it and the frame, and paintButtonFace() supplies the painting for that
 * key. INTERCOM is drawn through the AUX button, and PRESET has only the released look.
 */
#include "DrawingCanvas.h"
#include "KnobHighlight.h"
#include "StyleKit.h"

namespace kestrow {

namespace {

// Each field also goes into the key in drawButtonFace(). A new field must be added there too, or
// buttons that differ only in it would share one cached picture.
struct ButtonLook {
    QColor cap;
    QColor dot;
    Shadow shadow;
};

ButtonLook releasedLook(const QColor& cap)
{
    return {cap, QColor::fromRgbF(1, 0.979f, 0.899f, 1), Shadow{Qt::black, {-12, 6}, 21}};
}

ButtonLook pressedLook(const QColor& indicator, const QColor& glow)
{
    // Cap and dot share one colour, so the dot blends into the cap. The shadow has no offset and
    // spreads evenly as a glow.
    return {indicator, indicator, Shadow{glow, {0, 0}, 21}};
}

QPainterPath circle(qreal radius)
{
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), radius, radius);
    return path;
}

// One design for all four faces: groove, collar, cap, centre dot and a
// soft-light highlight; only colours and shadows change with the look.
void paintButtonFace(GraphicsContext& context, const QRectF& frame, ResizingBehavior resizing, const ButtonLook& look)
{
    const DrawingCanvas canvas(context, {200, 200}, frame, resizing);

    context.save();
    context.translate(100, 100);
    // Radii below are measured from the button's centre and shrink to 60%: the collar's outer
    // edge, 100 + 12.5, ends 67.5 canvas units from the centre.
    context.scale(0.6, 0.6);

    context.setStrokeColor(StyleKit::darkGray());
    context.setLineWidth(25);
    // Covers radii 62.5 to 87.5. The collar, still 25 wide, takes 87.5 to 112.5 and the cap ends
    // at 62.5, so the three meet edge to edge.
    context.strokePath(circle(75));

    // The save keeps the shadow to the collar; without the matching restore it would also fall on
    // later strokes.
    context.save();
    canvas.applyShadow(look.shadow);
    context.setStrokeColor(QColor::fromRgbF(0.168f, 0.168f, 0.168f, 1));
    context.strokePath(circle(100));
    context.restore();

    const QPainterPath cap = circle(50);
    context.save();
    canvas.applyShadow(look.shadow);
    context.setFillColor(look.cap);
    context.fillPath(cap);
    context.fillInnerShadow(cap, look.shadow.scaled(canvas.shadowScale()));
    context.restore();
    // Drawn after the restore, so this edge, which widens the cap from 50 to 62.5, casts no shadow
    // of its own.
    context.setStrokeColor(look.cap);
    context.setLineWidth(25);
    context.strokePath(cap);

    const QPainterPath dot = circle(25);
    context.setFillColor(look.dot);
    context.fillPath(dot);
    context.setLineWidth(17.5);
    context.strokePath(dot);
    context.restore();

    QPainterPath mask;
    // The scale is gone here, so this is in canvas units: radius 60 equals the collar's centre
    // line, 100 * 0.6.
    mask.addEllipse(QRectF(40, 40, 120, 120));
    drawSoftHighlight(context, QStringLiteral("button"), mask, {110, 100});
}

void drawButtonFace(GraphicsContext& context, const QRectF& frame, ResizingBehavior resizing, const ButtonLook& look)
{
    const QString key = QStringLiteral("buttonFace|%1|%2|%3|%4")
                            .arg(frameKey(frame, resizing))
                            .arg(look.cap.rgba(), 0, 16)
                            .arg(look.dot.rgba(), 0, 16)
                            .arg(shadowKey(look.shadow));
    context.drawCached(key, paintedBounds({200, 200}, frame, resizing),
                       [&](GraphicsContext& c) { paintButtonFace(c, frame, resizing, look); });
}

} // namespace

void StyleKit::drawPANButton(GraphicsContext& context, const PANButtonArgs& args)
{
    drawButtonFace(context, args.frame, args.resizing,
                   args.panButtonPressed ? pressedLook(panIndicator(), Qt::green)
                                         : releasedLook(QColor::fromRgbF(0.667f, 0.667f, 0.667f, 1)));
}

void StyleKit::drawAUXButton(GraphicsContext& context, const AUXButtonArgs& args)
{
    drawButtonFace(context, args.frame, args.resizing,
                   args.auxButtonPressed ? pressedLook(auxIndicator(), Qt::red)
                                         : releasedLook(QColor::fromRgbF(0.667f, 0.667f, 0.667f, 1)));
}

void StyleKit::drawINTERCOMButton(GraphicsContext& context, const INTERCOMButtonArgs& args)
{
    // The braces fill AUXButtonArgs by position, so their order must follow that struct's fields.
    drawAUXButton(context, {args.frame, args.resizing, args.intercomButtonPressed, args.panButtonPressed});
}

void StyleKit::drawPRESETButton(GraphicsContext& context, const PRESETButtonArgs& args)
{
    drawButtonFace(context, args.frame, args.resizing, releasedLook(StyleKit::lightGray()));
}

} // namespace kestrow
