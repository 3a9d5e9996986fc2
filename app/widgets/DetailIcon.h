#pragma once

#include <QColor>
#include <QIcon>

namespace kestrow {

// The detail button's mark: an "i" in a ring, drawn, so that it shows
// whatever fonts the desktop has.
QIcon detailIcon(const QColor& color, int side);

} // namespace kestrow
