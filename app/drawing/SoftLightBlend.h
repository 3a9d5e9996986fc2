#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace kestrow {

// Composites `source` onto the part `within` of `surface` with its corner at
// `at`, in soft-light mode at `constAlpha` (0-255), giving the painter's
// integers, both images premultiplied ARGB32. The painter's general path for this mode costs a
// few times more; the knobs' sheen goes through here every time a knob moves.
void softLightOnto(QImage& surface, const QRect& within, QPoint at, const QImage& source, int constAlpha);

} // namespace kestrow
