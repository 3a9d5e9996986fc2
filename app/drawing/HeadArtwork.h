#pragma once

#include <QPainterPath>
#include <QRectF>

#include <array>

namespace kestrow::drawing {

// The logo's face (headphones, sunglasses, nose, mouth, chin) as the progress badge's
// glyph: each feature fitted into its box of the badge's 600 x 600 canvas.
const std::array<QPainterPath, 5>& headOutlines();

// The same five features, each fitted into the given box.
std::array<QPainterPath, 5> headOutlinesIn(const std::array<QRectF, 5>& boxes);

} // namespace kestrow::drawing
