#pragma once

#include <QImage>
#include <QPoint>

namespace kestrow {

// Composites `source` onto `surface` with its corner at `at`, in soft-light
// mode at `constAlpha` (0-255), giving the painter's integers, both images
// premultiplied ARGB32. The painter's general path for this mode costs a
// few times more; the knobs' sheen goes through here every time a knob moves.
void softLightOnto(QImage& surface, QPoint at, const QImage& source, int constAlpha);

} // namespace kestrow
