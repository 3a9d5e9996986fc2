#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <vector>


namespace kestrow {
class GraphicsContext;
}

namespace kestrow::drawing::nomixers {

// The mixer's face with a large question mark over it, on a 1600 x 2600 canvas.
inline constexpr QRectF kCanvas{0, 0, 1600, 2600};
inline constexpr double kControlWidth = 17.5;
inline constexpr double kBodyWidth = 35;
inline constexpr QPointF kQuestionMarkOrigin{800, 1300};
inline constexpr QRectF kLogoRing{727.06, 365.43, 145.87, 143.87};

// The filled shapes: the logo mark's five features, then the wordmark.
std::vector<QPainterPath> logoAndWordmark();
// The 150 ovals of the face's controls, stroked as one half-transparent group: knob
// rings and their dot arcs, the master knob with its dots, buttons and preset dots.
std::vector<QRectF> controlOvals();
QPainterPath bodyOutline();
// Relative to kQuestionMarkOrigin: the hook, then the dot.
QPainterPath questionMark();

// Paints the illustration in canvas units in one colour.
void paint(GraphicsContext& context, const QColor& color);

} // namespace kestrow::drawing::nomixers
