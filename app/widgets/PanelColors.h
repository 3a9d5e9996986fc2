#pragma once

#include <QColor>

namespace kestrow::panelColors {

// What opens over the black screens (pop-overs, alerts) stands out from them
// by a lighter face and a lighter edge still.
inline const QColor face{0x33, 0x33, 0x33};
inline const QColor edge{0x55, 0x55, 0x55};
// The text of what cannot be chosen now, on that face.
inline const QColor unavailableText{0x80, 0x80, 0x80};

} // namespace kestrow::panelColors
