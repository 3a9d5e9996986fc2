#pragma once

#include <QPainterPath>
#include <QRectF>

#include <array>

namespace kestrow::drawing {

// The head with headphones and sunglasses: the progress badge's glyph and, fitted into
// smaller boxes, the logo mark on the mixer's face. Outlines are in the badge's
// 600 x 600 canvas units, in painting order: headphones, sunglasses, nose, mouth, chin.
const std::array<QPainterPath, 5>& headOutlines();

// The same five outlines, each scaled and moved so its ink fills the given box.
std::array<QPainterPath, 5> headOutlinesIn(const std::array<QRectF, 5>& boxes);

} // namespace kestrow::drawing
