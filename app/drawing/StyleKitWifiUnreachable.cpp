/*
 * Draws a Wi-Fi symbol in one indicator colour and, over it in another, a slashed ring and an
 * upright bar with a point below, both at a given opacity. The outline function reduces its frame
 * to a group rectangle and derives the parts from that; the icon function places an 80 by 80
 * drawing and hands the outline its frame. Call order is paint order: dot and arcs, then ring and
 * slash, then bar and point, with any halo painted just before the marks it surrounds.
 */
#include "DrawingCanvas.h"
#include "StyleKit.h"

#include <cmath>

namespace kestrow {

namespace {

qreal fl(qreal v) { return std::floor(v); }

// Points of the symbol are fractions of its group rectangle, not rounded.
struct Group {
    QRectF rect;
    [[nodiscard]] QPointF at(qreal fx, qreal fy) const { return {rect.x() + fx * rect.width(), rect.y() + fy * rect.height()}; }
};

// An arc of the Wi-Fi symbol: from the left end up to the apex and down to
// the right end, level at the apex.
QPainterPath wifiArc(const Group& g, qreal leftX, qreal endY, qreal apexY)
{
    const QPointF left = g.at(leftX, endY);
    const QPointF apex = g.at(0.37778, apexY);
    // Mirrors the left end about the apex: with left x 17.5 and apex x 25.5 the right end is at
    // 33.5.
    const QPointF right(2 * apex.x() - left.x(), left.y());
    const qreal dx = apex.x() - left.x();
    const qreal dy = left.y() - apex.y();
    QPainterPath arc(left);
    // The control points next to the apex share its y, so the two halves meet there without a
    // kink.
    arc.cubicTo(left + QPointF(0.25 * dx, -0.75 * dy), apex - QPointF(0.55 * dx, 0), apex);
    arc.cubicTo(apex + QPointF(0.55 * dx, 0), right + QPointF(-0.25 * dx, -0.75 * dy), right);
    return arc;
}

// How far a mark's halo reaches beyond the mark, in canvas units.
constexpr qreal haloWidth = 2.5;

// Strokes `path` at `width` plus the halo on both sides, in the halo's colour.
void strokeHalo(GraphicsContext& context, const QPainterPath& path, qreal width, const QColor& halo)
{
    context.setStrokeColor(halo);
    // A 3 wide stroke gets an 8 wide halo. Filled shapes pass width 0: of the 5 wide stroke the
    // outer 2.5 shows and the fill covers the rest.
    context.setLineWidth(width + 2 * haloWidth);
    context.strokePath(path);
}

} // namespace

void StyleKit::drawWifiUnreachableOutline(GraphicsContext& context, const WifiUnreachableOutlineArgs& args)
{
    const QRectF& f = args.frame;
    const qreal w = f.width(), h = f.height();
    // Adding 0.5 before the floor rounds to the nearest unit. An 80 by 80 frame at the origin
    // gives x 6, y 14, width 73 - 6 + 0.5 = 67.5 and height 65 - 14 = 51.
    const Group g{QRectF(f.x() + fl(w * 0.075 + 0.5), f.y() + fl(h * 0.175 + 0.5),
                         fl(w * 0.91875) - fl(w * 0.075 + 0.5) + 0.5, fl(h * 0.8125 + 0.5) - fl(h * 0.175 + 0.5))};
    const QRectF& r = g.rect;

    QPainterPath dot;
    // In the 67.5 by 51 group this is a 6 by 6 circle from (22.5, 37.5), centred on x 25.5 like
    // the arcs' apexes.
    dot.addEllipse(QRectF(r.x() + fl(r.width() * 0.33333) + 0.5, r.y() + fl(r.height() * 0.73529) + 0.5,
                          fl(r.width() * 0.42222) - fl(r.width() * 0.33333), fl(r.height() * 0.85294) - fl(r.height() * 0.73529)));
    context.setFillColor(volumeIndicator());
    context.fillPath(dot);
    context.setStrokeColor(volumeIndicator());
    context.setLineWidth(3);
    context.strokePath(dot);

    // The arcs reuse the dot's colour and line width; the cap goes back to flat so that the slash
    // does not get round ends.
    context.setLineCap(Qt::RoundCap);
    context.strokePath(wifiArc(g, 0.25926, 0.65686, 0.59804));
    context.strokePath(wifiArc(g, 0.17037, 0.51961, 0.42157));
    context.strokePath(wifiArc(g, 0.08889, 0.37255, 0.23529));
    context.setLineCap(Qt::FlatCap);

    const qreal opacity = args.wifiUnreachableOpacity;
    context.save();
    context.setAlpha(opacity);
    context.beginTransparencyLayer();
    QPainterPath ring;
    ring.addEllipse(QRectF(r.x() + fl(0.5), r.y() + fl(0.5), fl(r.width() * 0.75556 + 0.5) - fl(0.5),
                           fl(r.height() + 0.5) - fl(0.5)));
    // Runs from (44.5, 7.5) to (7.5, 44.5) in a 67.5 by 51 group, so both ends lie within the
    // stroke of the 51 wide ring.
    QPainterPath slash(g.at(0.65926, 0.14706));
    slash.lineTo(g.at(0.11111, 0.87255));
    const QColor& halo = args.markHalo;
    // Under the marks and in their group, so the halo pulses with them.
    if (halo.isValid()) {
        strokeHalo(context, ring, 3, halo);
        strokeHalo(context, slash, 3, halo);
    }
    context.setStrokeColor(auxIndicator());
    context.setLineWidth(3);
    context.strokePath(ring);
    context.strokePath(slash);
    context.endTransparencyLayer();
    context.restore();

    context.save();
    context.setAlpha(opacity);
    context.beginTransparencyLayer();
    // Shared left edge of bar and point: 60 in a 67.5 wide group, where the bar is 7.5 by 37 and
    // the point 7 by 7, starting 7 below it.
    const qreal markLeft = r.x() + fl(r.width() * 0.88889 + 0.5);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(markLeft, r.y() + fl(0.5), fl(r.width()) - fl(r.width() * 0.88889 + 0.5) + 0.5,
                              fl(r.height() * 0.72549 + 0.5) - fl(0.5)),
                       2, 2);
    QPainterPath point;
    point.addRoundedRect(QRectF(markLeft, r.y() + fl(r.height() * 0.86275 + 0.5),
                                fl(r.width() * 0.99259 + 0.5) - fl(r.width() * 0.88889 + 0.5),
                                fl(r.height() + 0.5) - fl(r.height() * 0.86275 + 0.5)),
                         1, 1);
    if (halo.isValid()) {
        context.setLineJoin(Qt::RoundJoin);
        strokeHalo(context, bar, 0, halo);
        strokeHalo(context, point, 0, halo);
    }
    context.setFillColor(auxIndicator());
    context.fillPath(bar);
    context.fillPath(point);
    context.endTransparencyLayer();
    context.restore();
}

void StyleKit::drawWifiUnreachableIcon(GraphicsContext& context, const WifiUnreachableIconArgs& args)
{
    const DrawingCanvas canvas(context, {80, 80}, args.frame, args.resizing);
    placeDrawing(context, QRectF(0, 0, 80, 80), [&](const QRectF& frame) {
        drawWifiUnreachableOutline(context, {frame, args.wifiUnreachableOpacity, args.markHalo});
    });
}

} // namespace kestrow
