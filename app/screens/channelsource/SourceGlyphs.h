#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kestrow::source_glyphs {

// The artwork of the knob-source chooser, drawn into a rectangle in a colour.

// The mark of a row: a ticked disc for the knob's source, a ring for the others.
void drawSelectionMark(QPainter& painter, const QRectF& frame, bool selected, const QColor& tint);
// A downward triangle; the caller turns the painter for an open row.
void drawDropdown(QPainter& painter, const QRectF& frame, const QColor& color);
void drawPencil(QPainter& painter, const QRectF& frame, const QColor& color);
void drawTrash(QPainter& painter, const QRectF& frame, const QColor& color);

} // namespace kestrow::source_glyphs
