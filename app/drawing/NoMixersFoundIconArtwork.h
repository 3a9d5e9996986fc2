#pragma once

#include <QPainterPath>
#include <QRectF>

namespace kestrow::drawing::nomixersicon {

// The empty device list's icon on a 600 x 600 canvas: the no-mixers-found
// illustration stretched into kIllustration, then two lines of lettering.
inline constexpr QRectF kCanvas{0, 0, 600, 600};
inline constexpr QRectF kIllustration{115.38, -55.89, 369.23, 600};

// "NO MIXERS FOUND" in bold capitals on the baseline y 535.23.
const QPainterPath& heading();
// The hint on connecting the hub, in regular weight on the baseline y 560.
const QPainterPath& hint();

} // namespace kestrow::drawing::nomixersicon
