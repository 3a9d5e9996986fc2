/*
 * Blends two colours component by component in floating point, after turning each into RGB, so
 * colours held in other models such as HSV mix too.
 */
#include "ColorMix.h"

#include <array>

namespace kestrow {

namespace {

std::array<float, 4> componentsOf(const QColor& color)
{
    std::array<float, 4> c{1, 1, 1, 1};
    if (color.isValid())
        color.toRgb().getRgbF(&c[0], &c[1], &c[2], &c[3]);
    return c;
}

} // namespace

QColor mixed(const QColor& a, const QColor& b, qreal fraction)
{
    const auto ca = componentsOf(a);
    const auto cb = componentsOf(b);
    std::array<float, 4> r{};
    // With fraction 0.25, components 0 and 1 give 0 × 0.75 + 1 × 0.25 = 0.25.
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<float>(ca[i] * (1 - fraction) + cb[i] * fraction);
    return QColor::fromRgbF(r[0], r[1], r[2], r[3]);
}

} // namespace kestrow
