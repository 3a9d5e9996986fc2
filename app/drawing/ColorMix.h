#pragma once

#include <QColor>

namespace kestrow {

// Every component of the result, alpha included, is a × (1 − fraction) +
// b × fraction. The fraction is not clamped; a colour without RGB components
// (an invalid one) counts as opaque white.
[[nodiscard]] QColor mixed(const QColor& a, const QColor& b, qreal fraction);

} // namespace kestrow
