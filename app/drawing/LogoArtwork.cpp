/*
 * Builds the features of a face as paths in absolute canvas coordinates. Glasses and headphones
 * are put together from ellipses, rectangles and polygons by union, subtraction and intersection,
 * while the registered sign keeps nested outlines and leaves its holes to the fill rule. Each
 * public function builds its path on the first call and then returns a reference to that same
 * object, so callers can hold on to it while the program runs.
 */
#include "LogoArtwork.h"

#include <QPolygonF>

#include <initializer_list>

namespace kestrow::logo {

namespace {

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QPainterPath ellipse(QPointF centre, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

QPainterPath rect(qreal left, qreal top, qreal right, qreal bottom)
{
    QPainterPath path;
    path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
    return path;
}

QPainterPath makeGlasses()
{
    // Two rounded lenses joined by an arched bridge; a wedge-shaped glint is
    // cut into the lower left of each lens.
    QPainterPath lenses = ellipse({1680.79, 1909.9}, 226.1, 234.8).united(ellipse({2350.41, 1910.0}, 230.4, 236.1));
    // The bridge starts at x = 1880 and ends at x = 2140, inside the lenses, whose facing edges
    // are at 1906.89 and 2120.01. The overlap lets the union close without a gap.
    QPainterPath bridge(QPointF(1880, 1845));
    bridge.cubicTo(QPointF(1930, 1790), QPointF(1960, 1784.85), QPointF(1997.6, 1784.85));
    bridge.cubicTo(QPointF(2040, 1784.85), QPointF(2080, 1790), QPointF(2140, 1845));
    bridge.lineTo(2140, 1890);
    bridge.cubicTo(QPointF(2080, 1845), QPointF(2040, 1838), QPointF(1997.6, 1838));
    bridge.cubicTo(QPointF(1960, 1838), QPointF(1930, 1845), QPointF(1880, 1890));
    bridge.closeSubpath();
    QPainterPath glasses = lenses.united(bridge);
    // The fourth point of each wedge lies outside its lens, so the cut runs out through the rim
    // instead of leaving a thin edge there.
    glasses = glasses.subtracted(polygon({{1587.14, 2121.94}, {1699.47, 1863.09}, {1489.22, 2033.76}, {1440, 2200}}));
    glasses = glasses.subtracted(polygon({{2343.21, 2146.13}, {2390.73, 1864.53}, {2196.33, 2079.29}, {2250, 2200}}));
    return glasses;
}

// Each clipping rectangle touches its cup only along the straight side, which passes through the
// ellipse's centre; its other sides lie outside the ellipse. The band ends at the height of the
// cups' centres, where its left foot spans 821.79 to 969.2, well within the left cup's 756.28 to
// 1333.81, so the union joins them.
QPainterPath makeHeadphones()
{
    // Ear cups: half discs whose straight inner sides are the sides of the head.
    const QPainterPath leftCup = ellipse({1333.81, 2220.09}, 577.53, 574.58).intersected(rect(700, 1600, 1333.81, 2800));
    const QPainterPath rightCup = ellipse({2701.78, 2220.09}, 577.46, 574.58).intersected(rect(2701.78, 1600, 3300, 2800));
    // Headband: the upper half of a ring arching over the head into the cups.
    const QPainterPath band = ellipse({2017.79, 2220.09}, 1196, 1363.89)
                                  .subtracted(ellipse({2019.2, 2220.09}, 1050, 1214.58))
                                  .intersected(rect(700, 800, 3300, 2220.09));
    return leftCup.united(rightCup).united(band);
}

QPainterPath makeRegisteredSign()
{
    // By the odd-even rule the outlines count inwards: the ring is at depth 1 and filled, its
    // middle at 2 and open, the letter at 3 and filled, the bowl at 4 and open. Another outline
    // around or inside these would flip everything it encloses.
    QPainterPath sign;
    sign.addEllipse(QRectF(QPointF(3267.72, 3145.96), QPointF(3526.93, 3397.69)));
    sign.addEllipse(QRectF(QPointF(3293.64, 3165.87), QPointF(3501.01, 3376.36)));
    sign.moveTo(3370, 3343.64);
    sign.lineTo(3348.4, 3343.64);
    sign.lineTo(3348.4, 3198.58);
    sign.lineTo(3404.57, 3198.58);
    sign.cubicTo(QPointF(3440, 3198.58), QPointF(3456.41, 3218), QPointF(3456.41, 3239.82));
    sign.cubicTo(QPointF(3456.41, 3262), QPointF(3440, 3276), QPointF(3418.97, 3279.64));
    sign.lineTo(3460.73, 3343.64);
    sign.lineTo(3436.25, 3343.64);
    sign.lineTo(3397.37, 3281.07);
    sign.lineTo(3371.4, 3281.07);
    sign.lineTo(3371.4, 3343.64);
    sign.closeSubpath();
    sign.moveTo(3395.93, 3262.58);
    sign.cubicTo(QPointF(3420, 3262.58), QPointF(3431.93, 3252), QPointF(3431.93, 3238.4));
    sign.cubicTo(QPointF(3431.93, 3224), QPointF(3420, 3217.07), QPointF(3400.25, 3217.07));
    sign.lineTo(3370, 3217.07);
    sign.lineTo(3370, 3262.58);
    sign.closeSubpath();
    return sign;
}

} // namespace

// Made once: the artwork never changes, and path arithmetic is not free.
const QPainterPath& glasses()
{
    static const QPainterPath path = makeGlasses();
    return path;
}

const QPainterPath& headphones()
{
    static const QPainterPath path = makeHeadphones();
    return path;
}

const QPainterPath& nose()
{
    static const QPainterPath path =
        polygon({{2197.76, 2296.89}, {2207.84, 2328.18}, {2016.32, 2430.58}, {1830.55, 2328.18}, {1839.19, 2296.89}});
    return path;
}

const QPainterPath& lips()
{
    // The points mirror about x = 2019.2: 1698.07 and 2340.33 lie equally far from it, as do
    // 1924.16 and 2114.24. The chin mark keeps the same axis, so move points in pairs.
    static const QPainterPath path = polygon({{1924.16, 2554.31}, {2019.2, 2596.98}, {2114.24, 2554.31}, {2340.33, 2626.84},
                                              {2336.01, 2662.4}, {1702.39, 2662.4}, {1698.07, 2626.84}});
    return path;
}

const QPainterPath& chinMark()
{
    static const QPainterPath path = polygon({{2167.52, 2742.04}, {2102.72, 2824.53}, {1935.68, 2824.53}, {1870.87, 2742.04}});
    return path;
}

const QPainterPath& registeredSign()
{
    static const QPainterPath path = makeRegisteredSign();
    return path;
}

} // namespace kestrow::logo
