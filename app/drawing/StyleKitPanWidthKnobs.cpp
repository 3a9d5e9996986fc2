#include "DrawingCanvas.h"
#include "KnobGeometry.h"
#include "StyleKit.h"

namespace kestrow {

namespace {

constexpr qreal kTop = -90;       // every indicator arc starts at the top of the ellipse
constexpr qreal kCentreLevel = 127;

struct IndicatorArc {
    qreal end;        // end angle E: the arc runs from the top to -E
    qreal centreX;
    bool mirrored;    // reflected about x = 170, so it runs to the left
    qreal lineWidth;
    bool dashed;
};

qreal rightEnd(qreal level, qreal idle) { return level <= kCentreLevel ? idle : 90 - (level - kCentreLevel) / kCentreLevel * 36; }
qreal leftEnd(qreal level) { return 54 + level / knob::kLevelFullScale * 72; }

void drawIndicator(GraphicsContext& context, const DrawingCanvas& canvas, const IndicatorArc& arc, const QColor& color,
                   const Shadow& glow)
{
    context.save();
    if (arc.mirrored) {
        context.translate(340, 0);
        context.scale(-1, 1);
    }
    canvas.applyShadow(glow);
    context.setStrokeColor(color);
    context.setLineWidth(arc.lineWidth);
    context.setLineCap(Qt::RoundCap);
    context.setLineJoin(Qt::RoundJoin);
    if (arc.dashed)
        context.setLineDash(0, {6, 11});
    context.strokePath(knob::indicatorEllipseArc(kTop, -arc.end, arc.centreX));
    context.restore();
}

// The indicator arcs clipped to the track, then the plain channel face at
// level 0 on top: its plate, brackets, pot and the glowing track outline.
template <typename Arcs>
void drawIndicatorFace(GraphicsContext& context, const ChannelKnobArgs& args, const Arcs& arcs,
                       const QColor& color, const Shadow& glow)
{
    const DrawingCanvas canvas(context, {340, 340}, args.frame, args.resizing);
    static const QPainterPath band = knob::channelTrackBand();
    context.save();
    context.beginTransparencyLayer();
    context.clip(band);
    for (const IndicatorArc& arc : arcs)
        drawIndicator(context, canvas, arc, color, glow);
    context.endTransparencyLayer();
    context.restore();

    placeDrawing(context, QRectF(0, 0, 340, 340), [&](const QRectF& frame) {
        StyleKit::drawChannelKnob(context, {frame, ResizingBehavior::Stretch, args.knobTrackGlow, 0});
    });
}

} // namespace

void StyleKit::drawChannelPanKnob(GraphicsContext& context, const ChannelKnobArgs& args)
{
    const qreal level = knob::clampedLevel(args.chLevel);
    const qreal right = rightEnd(level, 89.999);
    const qreal left = level >= kCentreLevel ? 89.999 : leftEnd(level);
    const IndicatorArc arcs[] = {
        {right, 170, false, 38, false},
        {left, 170, true, 38, false},
    };
    drawIndicatorFace(context, args, arcs, panIndicator(), panGlow());
}

void StyleKit::drawChannelWidthKnob(GraphicsContext& context, const ChannelKnobArgs& args)
{
    const qreal level = knob::clampedLevel(args.chLevel);
    const qreal right = rightEnd(level, 89.99);
    const qreal left = level > kCentreLevel ? 89.99 : leftEnd(level);
    const IndicatorArc arcs[] = {
        {right, 170, false, 38, false},
        {right, 170, true, 38, false},
        {left, 170.52, false, 10, true},
        {left, 170, true, 10, true},
    };
    drawIndicatorFace(context, args, arcs, linkIndicator(), widthGlow());
}

} // namespace kestrow
