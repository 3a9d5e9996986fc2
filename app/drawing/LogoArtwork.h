#pragma once

#include <QPainterPath>

// The features of the logo's face on its 4096 x 4096 canvas: headphones,
// sunglasses, nose, lips and chin mark, and the registered sign. The mixer's
// emblem is the same face, scaled down.
namespace kestrow::logo {

[[nodiscard]] const QPainterPath& glasses();
[[nodiscard]] const QPainterPath& headphones();
[[nodiscard]] const QPainterPath& nose();
[[nodiscard]] const QPainterPath& lips();
[[nodiscard]] const QPainterPath& chinMark();
// Ring and letter; fill it with the odd-even rule so the ring's middle and
// the letter's bowl stay open.
[[nodiscard]] const QPainterPath& registeredSign();

} // namespace kestrow::logo
