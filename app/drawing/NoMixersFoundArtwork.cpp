/*
 * Draws a mixer with a large question mark over it, from fixed coordinates. The helpers return
 * plain shapes, and paint() puts them down in order: logo and wordmark, the controls at half
 * strength, the logo's ring and the body outline at full strength, and the question mark on top.
 * The question mark is built around its own origin and moved into place while painting; the other
 * shapes are already in canvas units.
 */
#include "drawing/NoMixersFoundArtwork.h"

#include "drawing/HeadArtwork.h"
#include "drawing/Lettering.h"
#include "drawing/PathFitting.h"
#include "drawing/GraphicsContext.h"

#include <array>
#include <cmath>

namespace kestrow::drawing::nomixers {
namespace {

// The columns are 286 apart and symmetrical about x = 800, the vertical axis of the body; the rows
// are about 304.19 apart.
constexpr std::array<double, 4> kColumns{371.00, 657.00, 943.00, 1229.00};
constexpr std::array<double, 4> kRows{796.70, 1100.89, 1405.08, 1709.28};
constexpr QSizeF kKnobRing{152.53, 150.44};
constexpr QSizeF kDot{16.82, 16.59};
constexpr double kBottomRow = 1996.88;

QRectF around(QPointF centre, QSizeF size)
{
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
            size.height()};
}

// A null tangent is only a placeholder. hook() has to replace it before curveThrough() sees it,
// because scaling a zero vector to unit length divides by zero.
struct KeyPoint
{
    QPointF point;
    QPointF tangent; // direction of travel; (0, 0) takes the chord of its neighbours
};

// Cubic segments through key points, each leaving and arriving along the points'
// tangents with handles a third of the chord long.
void curveThrough(QPainterPath& path, const KeyPoint& from, const KeyPoint& to)
{
    // Only the direction of a tangent counts, not its length: points 30 apart get handles of 10
    // whatever the tangents' size.
    const QPointF chord = to.point - from.point;
    const double third = std::hypot(chord.x(), chord.y()) / 3;
    auto unit = [](QPointF v) { return v / std::hypot(v.x(), v.y()); };
    path.cubicTo(from.point + unit(from.tangent) * third, to.point - unit(to.tangent) * third,
                 to.point);
}

QPainterPath hook()
{
    const QPointF up(0, -1), down(0, 1), right(1, 0), left(-1, 0);
    std::vector<KeyPoint> p{
        {{-324.90, -259.92}, {}}, {{-195.70, -259.92}, {}},  {{-137.89, -387.99}, {}},
        {{-0.76, -435.22}, right}, {{134.12, -389.12}, {}},  {{184.36, -272.77}, down},
        {{156.41, -171.52}, {}},  {{62.71, -90.67}, {}},     {{-52.14, 9.82}, {}},
        {{-88.40, 139.03}, down}, {{-88.40, 208.54}, {}},    {{43.82, 208.54}, {}},
        {{43.82, 159.43}, up},    {{69.51, 61.58}, {}},      {{166.98, -18.89}, {}},
        {{282.21, -126.56}, {}},  {{324.90, -279.57}, up},   {{236.12, -474.88}, {}},
        {{4.53, -553.09}, left},  {{-236.88, -467.71}, {}},
    };
    // The neighbours wrap round, so the last point takes its direction from the first. The loop
    // reads only points and writes only tangents, so the order of the steps doesn't matter.
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i)
        if (p[i].tangent.isNull())
            p[i].tangent = p[(i + 1) % n].point - p[(i + n - 1) % n].point;
    // The corners: the curve leaving point 2 heads for point 3; the one arriving at
    // point 1 comes straight from point 20.
    p[1].tangent = p[2].point - p[1].point;
    // Point 1 is a corner, so its arriving direction is kept in a separate key point. The line
    // that leaves it needs no tangent.
    const KeyPoint arrival{p[0].point, p[0].point - p[19].point};

    QPainterPath path;
    path.moveTo(p[0].point);
    path.lineTo(p[1].point);
    // Eight curves follow the inner edge from point 2 down to point 10. Its tangent points
    // straight down, so the curve runs smoothly into the stem's straight side.
    for (std::size_t i = 1; i < 9; ++i)
        curveThrough(path, p[i], p[i + 1]);
    path.lineTo(p[10].point);
    path.lineTo(p[11].point);
    path.lineTo(p[12].point);
    // Point 13 heads straight up, continuing the stem's other side. Seven curves lead from there
    // up and round the outer edge to point 20, and one more closes the hook at its starting
    // corner.
    for (std::size_t i = 12; i < 19; ++i)
        curveThrough(path, p[i], p[i + 1]);
    curveThrough(path, p[19], arrival);
    path.closeSubpath();
    return path;
}

// A closed loop of eight arcs, starting at the bottom and running counter-clockwise on screen by
// way of the right side.
QPainterPath dot()
{
    const QPointF centre(-21.91, 466.95);
    const std::array<QPointF, 8> points{{{-21.91, 553.09}, {39.67, 528.15}, {64.22, 466.95},
                                         {39.67, 405.37}, {-21.91, 380.81}, {-83.11, 405.37},
                                         {-108.05, 466.95}, {-83.11, 528.15}}};
    auto keyAt = [&](const QPointF& point) {
        const QPointF radius = point - centre;
        // The radius turned by a quarter gives the direction of travel. At the bottom point the
        // radius is (0, 86.14), so the tangent is (86.14, 0), to the right, towards the next
        // point.
        return KeyPoint{point, {radius.y(), -radius.x()}};
    };
    QPainterPath path;
    path.moveTo(points[0]);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const KeyPoint from = keyAt(points[i]);
        const KeyPoint to = keyAt(points[(i + 1) % points.size()]);
        // A 45-degree arc wants handles of 0.265 r, a little more than a third of the chord.
        const QPointF chord = to.point - from.point;
        // The first chord is about 66.4 long, which gives a handle of 23.0 where a plain third
        // would give 22.1.
        const double handle = std::hypot(chord.x(), chord.y()) * 0.3464;
        auto unit = [](QPointF v) { return v / std::hypot(v.x(), v.y()); };
        path.cubicTo(from.point + unit(from.tangent) * handle,
                     to.point - unit(to.tangent) * handle, to.point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

std::vector<QPainterPath> logoAndWordmark()
{
    const std::array<QRectF, 5> markBoxes{{
        QRectF(QPointF(736.92, 381.38), QPointF(863.07, 472.26)),
        QRectF(QPointF(771.90, 419.84), QPointF(828.10, 441.84)),
        QRectF(QPointF(790.53, 448.91), QPointF(809.46, 455.18)),
        QRectF(QPointF(783.92, 460.94), QPointF(816.07, 466.22)),
        QRectF(QPointF(792.61, 469.82), QPointF(807.39, 473.65)),
    }};
    std::vector<QPainterPath> shapes;
    for (const QPainterPath& shape : headOutlinesIn(markBoxes))
        shapes.push_back(shape);

    // The wordmark, the product's name, fills its band under the logo.
    const QPainterPath name = Lettering(GlyphFace::Bold).centred(QStringLiteral("Kestrow"), 0, {0, 100});
    // The name is set with a cap height of 100 around x = 0 and then fitted to a band 370.24 wide
    // and 52.25 high, centred on x = 800.
    shapes.push_back(fittedInto(name, QRectF(QPointF(614.88, 523.21), QPointF(985.12, 575.46))));
    return shapes;
}

// Returns 150 ovals: sixteen knobs with seven dots each make 128, then come the master knob, its
// thirteen dots, four more knobs and four single dots.
std::vector<QRectF> controlOvals()
{
    // Seven dots on an arc above each knob, 10 degrees apart.
    auto knobDot = [](QPointF knob, int k) {
        const double theta = (k - 4) * 10.0 * M_PI / 180.0;
        // The arc's centre lies 113.92 below the knob's. The middle dot, k = 4, has theta = 0 and
        // sits 210.16 - 113.92 = 96.24 straight above the knob; k = 1 and k = 7 are at -30 and 30
        // degrees.
        return around(knob + QPointF(213.09 * std::sin(theta), 113.92 - 210.16 * std::cos(theta)),
                      kDot);
    };
    std::vector<QRectF> ovals;
    for (double y : kRows)
        for (double x : kColumns) {
            ovals.push_back(around({x, y}, kKnobRing));
            for (int k = 1; k <= 7; ++k)
                ovals.push_back(knobDot({x, y}, k));
        }

    ovals.push_back(QRectF(696.82, 1895.11, 206.37, 203.53)); // master knob
    // Thirteen dots around the master knob; straight below it there is none.
    for (int position = 0; position < 14; ++position) {
        if (position == 7)
            continue;
        // Position 0 is straight above the knob and the positions go clockwise in steps of 360 /
        // 14 degrees, so position 7 is the one straight below.
        const double angle = position * 2 * M_PI / 14;
        ovals.push_back(around({799.99 + 128.87 * std::sin(angle),
                                1996.94 - 127.10 * std::cos(angle)},
                               kDot));
    }
    for (double x : {371.00, 553.25, 1046.75, 1229.00})
        ovals.push_back(around({x, kBottomRow}, {105.43, 103.98}));
    for (double x : {962.35, 1018.43, 1074.51, 1130.58})
        ovals.push_back(around({x, 1908.40}, kDot));
    return ovals;
}

// The shape is symmetrical about x = 800 and y = 1300. It runs from the upper right over the top,
// down the left side and along the bottom; closing the path draws the right side. The first handle
// at each corner is vertical, so the curves run into the sides without a kink.
QPainterPath bodyOutline()
{
    QPainterPath path;
    path.moveTo(1381.16, 525.69);
    path.cubicTo(1381.16, 459.39, 1170.00, 334.14, 800.00, 334.14);
    path.cubicTo(430.00, 334.14, 218.84, 459.39, 218.84, 525.69);
    path.lineTo(218.84, 2074.31);
    path.cubicTo(218.84, 2140.61, 430.00, 2265.86, 800.00, 2265.86);
    path.cubicTo(1170.00, 2265.86, 1381.16, 2140.61, 1381.16, 2074.31);
    path.closeSubpath();
    return path;
}

// The two parts don't touch, the hook ending at y = 208.54 and the dot starting at 380.81.
// Together they reach from -553.09 to 553.09, so the origin is the middle of the mark.
QPainterPath questionMark()
{
    QPainterPath path = hook();
    path.addPath(dot());
    path.setFillRule(Qt::WindingFill);
    return path;
}

void paint(GraphicsContext& context, const QColor& color)
{
    context.setFillColor(color);
    for (const QPainterPath& shape : logoAndWordmark())
        context.fillPath(shape, Qt::WindingFill);

    // The controls go into one layer composited at half alpha, so where two of their
    // strokes overlap the tone stays that of one.
    context.save();
    // The alpha has to be set before the layer begins, since it applies to the layer as a whole;
    // the restore after the layer ends brings full strength back for what follows.
    context.setAlpha(0.5);
    context.beginTransparencyLayer();
    context.setStrokeColor(color);
    context.setLineWidth(kControlWidth);
    for (const QRectF& oval : controlOvals()) {
        QPainterPath path;
        path.addEllipse(oval);
        context.strokePath(path);
    }
    context.endTransparencyLayer();
    context.restore();

    // The colour and width set for the controls were dropped by the restore, so they are set again
    // here.
    context.setStrokeColor(color);
    context.setLineWidth(kControlWidth);
    QPainterPath logoRing;
    logoRing.addEllipse(kLogoRing);
    context.strokePath(logoRing);
    context.setLineWidth(kBodyWidth);
    context.strokePath(bodyOutline());

    // The fill colour is still the one set at the start, because it was set outside both saved
    // states.
    context.save();
    context.translate(kQuestionMarkOrigin.x(), kQuestionMarkOrigin.y());
    context.fillPath(questionMark(), Qt::WindingFill);
    context.restore();
}

} // namespace kestrow::drawing::nomixers
