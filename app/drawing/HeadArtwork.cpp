#include "drawing/HeadArtwork.h"

#include <QPolygonF>
#include <QTransform>

namespace kestrow::drawing {
namespace {

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

// Headband arch and both ear cups in one outline; the head stays open at the bottom.
QPainterPath headphones()
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(81.71, 328.2);
    p.cubicTo(81.71, 280.0, 98.0, 240.0, 125.0, 232.0);
    p.cubicTo(138.0, 228.0, 148.0, 227.0, 156.0, 229.0);
    p.cubicTo(160.0, 150.0, 220.0, 88.38, 301.24, 88.38);
    p.cubicTo(382.48, 88.38, 442.48, 150.0, 446.48, 229.0);
    p.cubicTo(454.48, 227.0, 464.48, 228.0, 477.48, 232.0);
    p.cubicTo(504.48, 240.0, 520.18, 280.0, 520.18, 328.2);
    p.cubicTo(520.18, 385.0, 482.0, 429.28, 422.56, 429.28);
    p.lineTo(419.82, 429.35);
    p.lineTo(419.82, 227.05);
    p.cubicTo(413.0, 162.0, 362.0, 114.63, 301.24, 114.63);
    p.cubicTo(240.48, 114.63, 188.0, 163.0, 182.06, 231.79);
    p.lineTo(182.06, 429.35);
    p.lineTo(179.35, 429.28);
    p.cubicTo(120.0, 429.28, 81.71, 385.0, 81.71, 328.2);
    p.closeSubpath();
    return p;
}

// Two round lenses on an arched bridge, each with a glint cut in from its lower rim.
QPainterPath sunglasses()
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(359.16, 315.21);
    p.cubicTo(381.0, 315.21, 398.61, 297.0, 398.61, 273.97);
    p.cubicTo(398.61, 251.0, 381.0, 232.7, 359.16, 232.7);
    p.cubicTo(341.0, 232.7, 327.0, 243.0, 320.5, 256.0);
    p.cubicTo(313.0, 253.0, 305.0, 252.03, 297.68, 252.03);
    p.cubicTo(290.0, 252.03, 286.0, 253.0, 281.3, 256.0);
    p.cubicTo(276.0, 243.0, 262.0, 232.7, 242.72, 232.7);
    p.cubicTo(221.0, 232.7, 203.29, 251.0, 203.29, 273.97);
    p.cubicTo(203.29, 282.0, 205.4, 289.4, 209.2, 295.67);
    p.lineTo(245.67, 265.75);
    p.lineTo(226.02, 311.33);
    p.cubicTo(231.3, 313.8, 236.9, 315.21, 242.72, 315.21);
    p.cubicTo(264.5, 315.21, 282.0, 297.0, 282.0, 275.0);
    p.cubicTo(287.0, 268.0, 292.0, 266.0, 297.68, 266.0);
    p.cubicTo(303.0, 266.0, 315.0, 268.0, 319.8, 275.0);
    p.cubicTo(320.0, 285.0, 324.5, 295.6, 331.74, 303.59);
    p.lineTo(365.57, 265.75);
    p.lineTo(357.22, 315.16);
    p.lineTo(359.16, 315.21);
    p.closeSubpath();
    return p;
}

std::array<QPainterPath, 5> build()
{
    return {
        headphones(),
        sunglasses(),
        polygon({{268.05, 347.31}, {269.55, 341.75}, {332.04, 341.75}, {333.84, 347.31},
                 {300.51, 365.29}}),
        polygon({{355.92, 406.7}, {245.96, 404.9}, {245.05, 399.21}, {287.72, 387.2},
                 {304.55, 394.69}, {324.08, 386.9}, {356.81, 400.71}}),
        polygon({{313.99, 434.58}, {284.85, 434.58}, {275.25, 420.19}, {326.63, 420.19}}),
    };
}

} // namespace

const std::array<QPainterPath, 5>& headOutlines()
{
    static const std::array<QPainterPath, 5> outlines = build();
    return outlines;
}

std::array<QPainterPath, 5> headOutlinesIn(const std::array<QRectF, 5>& boxes)
{
    std::array<QPainterPath, 5> fitted;
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        const QPainterPath& outline = headOutlines()[i];
        const QRectF ink = outline.boundingRect();
        const QRectF& box = boxes[i];
        const double sx = box.width() / ink.width();
        const double sy = box.height() / ink.height();
        fitted[i] = QTransform(sx, 0, 0, sy, box.left() - ink.left() * sx,
                               box.top() - ink.top() * sy)
                        .map(outline);
        fitted[i].setFillRule(Qt::WindingFill);
    }
    return fitted;
}

} // namespace kestrow::drawing
