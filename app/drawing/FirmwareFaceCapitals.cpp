/*
 * Holds corner lists for straight-edged letters and turns such a list into a closed path. A
 * repeated letter is either listed afresh or taken from another by a sideways shift, so changing a
 * source letter changes its shifted copies too.
 */
#include "drawing/FirmwareFaceCapitals.h"

namespace kestrow::drawing::firmwareface::capitals {
namespace {

// Takes its list by value, so the caller's corners stay put; y is untouched, which keeps a copy on
// its source's baseline.
Corners moved(Corners corners, double dx)
{
    for (QPointF& corner : corners)
        corner.rx() += dx;
    return corners;
}

} // namespace

Corners stopT()
{
    return {{0.41268, 0.57911}, {0.41268, 0.44279}, {0.36112, 0.44279}, {0.36112, 0.42599},
            {0.49245, 0.42599}, {0.49245, 0.44279}, {0.44167, 0.44279}, {0.44167, 0.57911}};
}

Corners rebootE()
{
    return {{0.23260, 0.57745}, {0.23260, 0.42432}, {0.32760, 0.42432}, {0.32760, 0.44260},
            {0.26167, 0.44260}, {0.26167, 0.48878}, {0.31924, 0.48878}, {0.31924, 0.50549},
            {0.26167, 0.50549}, {0.26167, 0.55917}, {0.33292, 0.55917}, {0.33292, 0.57745}};
}

Corners rebootT()
{
    return {{0.81362, 0.57745}, {0.81362, 0.44112}, {0.76206, 0.44112}, {0.76206, 0.42432},
            {0.89339, 0.42432}, {0.89339, 0.44112}, {0.84260, 0.44112}, {0.84260, 0.57745}};
}

Corners installI()
{
    return {{0.11917, 0.57745}, {0.09010, 0.57745}, {0.09010, 0.42432}, {0.11917, 0.42432}};
}

Corners installN()
{
    return {{0.13854, 0.57745}, {0.13854, 0.42432}, {0.16651, 0.42432}, {0.23323, 0.52815},
            {0.23323, 0.42432}, {0.26081, 0.42432}, {0.26081, 0.57745}, {0.23299, 0.57745},
            {0.16604, 0.47299}, {0.16604, 0.57745}};
}

Corners installT()
{
    // The stem's left edge goes from 0.81362 to 0.44612.
    return moved(rebootT(), -0.36750);
}

Corners installL()
{
    return {{0.68417, 0.57745}, {0.68417, 0.42432}, {0.71323, 0.42432},
            {0.71323, 0.55917}, {0.79276, 0.55917}, {0.79276, 0.57745}};
}

Corners installSecondL()
{
    return moved(installL(), 0.12172);
}

// REBOOT's E moved right, by a hair less at two of its x values.
Corners exitE()
{
    // The shift is 0.06176, yet 0.26167 would land on 0.32343, not 0.32342, so moved() would not
    // give exactly these points.
    return {{0.29436, 0.57745}, {0.29436, 0.42432}, {0.38936, 0.42432}, {0.38936, 0.44260},
            {0.32342, 0.44260}, {0.32342, 0.48878}, {0.38100, 0.48878}, {0.38100, 0.50549},
            {0.32342, 0.50549}, {0.32342, 0.55917}, {0.39467, 0.55917}, {0.39467, 0.57745}};
}

Corners exitI()
{
    return {{0.56663, 0.57745}, {0.53757, 0.57745}, {0.53757, 0.42432}, {0.56663, 0.42432}};
}

Corners exitT()
{
    return moved(rebootT(), -0.18293);
}

QPainterPath outline(const Corners& corners)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // front() needs at least one corner; an empty list gives an empty path.
    if (corners.empty())
        return path;
    path.moveTo(corners.front());
    for (std::size_t i = 1; i < corners.size(); ++i)
        path.lineTo(corners[i]);
    // Ends on the start point, so closeSubpath() adds no further line: eight corners make one move
    // and eight lines.
    path.lineTo(corners.front());
    path.closeSubpath();
    return path;
}

} // namespace kestrow::drawing::firmwareface::capitals
