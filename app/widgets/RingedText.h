#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace kestrow {

// One line of `text` in the painter's font, centred in `frame` (elided to its
// width), each letter ringed in `ring`: on a translucent panel, nothing that
// shows through the panel crosses the letters.
void drawRingedText(QPainter& painter, const QRectF& frame, const QString& text, const QColor& ink, const QColor& ring);

// What a fill of `color`, at the painter's `opacity`, looks like over the black screens.
QColor overBlack(const QColor& color, qreal opacity = 1);

} // namespace kestrow
