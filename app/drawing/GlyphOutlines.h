#pragma once

#include <span>

namespace kestrow::drawing {

// One element of a glyph outline, as QPainterPath stores it: type 0 moves, 1 draws a
// line, 2 starts a cubic curve (its first control point) and 3 carries the curve's
// second control point and then its end point.
struct GlyphCommand
{
    int type;
    double x;
    double y;
};

// A glyph in font units: y grows downward and the baseline is y = 0.
struct GlyphOutline
{
    char32_t character;
    double advance;
    std::span<const GlyphCommand> commands;
};

enum class GlyphFace { Bold, Regular };

// The committed outlines of the letters the drawings use (tools/glyph-outlines).
std::span<const GlyphOutline> glyphTable(GlyphFace face);

} // namespace kestrow::drawing
