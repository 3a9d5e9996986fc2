#pragma once

#include "drawing/GlyphOutlines.h"

#include <QPainterPath>
#include <QString>

#include <span>

namespace kestrow::drawing {

// A run of text whose ink must span exactly [left, right] across.
struct TextBox
{
    QString text;
    double left;
    double right;
};

// The guide lines a row of lettering stands between (y grows downward).
struct GuideLines
{
    double capLine;
    double baseline;
};

// How much a row's strokes are thinned on each side, in cap heights: `across`
// narrows stems, `upDown` thins bars. The font's bold is heavier than some
// artwork's lettering, its bars most of all.
struct StrokeTrim
{
    double across = 0;
    double upDown = 0;
};

// Lettering from the committed glyph outlines, with no font at run time. Every path
// uses the non-zero rule; counters wind against their outlines as the font has them.
class Lettering
{
public:
    explicit Lettering(GlyphFace face);

    // Each box's text set so that a flat capital spans the guide lines, and fitted
    // across to its box.
    QPainterPath row(std::span<const TextBox> boxes, GuideLines guides, StrokeTrim trim = {}) const;

    // Text at the guide lines' size with its ink centred on centreX.
    QPainterPath centred(const QString& text, double centreX, GuideLines guides) const;

private:
    QPainterPath naturalText(const QString& text, GuideLines guides) const;
    const GlyphOutline* find(char32_t character) const;

    std::span<const GlyphOutline> table_;
    double capHeight_;
};

} // namespace kestrow::drawing
