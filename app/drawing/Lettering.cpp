/*
 * Turns text into filled paths: glyph outlines are looked up by character, laid along the baseline
 * by their advances and scaled so that H spans the guide lines. row() can then thin the strokes
 * and stretches each text to its box, while centred() only shifts it. Outlines have their baseline
 * at y = 0 and capitals at negative y, which the constructor relies on to measure the cap height.
 */
#include "drawing/Lettering.h"

#include <QTransform>

#include <algorithm>
#include <cstdlib>

namespace kestrow::drawing {
namespace {

QPainterPath pathOf(const GlyphOutline& outline)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const auto& commands = outline.commands;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const GlyphCommand& c = commands[i];
        switch (c.type) {
        case QPainterPath::MoveToElement:
            path.closeSubpath();
            path.moveTo(c.x, c.y);
            break;
        case QPainterPath::LineToElement:
            path.lineTo(c.x, c.y);
            break;
        case QPainterPath::CurveToElement:
            // A cubic takes three commands, two handles and the end point, so the loop skips the
            // two it read ahead. One cut short by the end of the list is left out.
            if (i + 2 < commands.size()) {
                path.cubicTo(c.x, c.y, commands[i + 1].x, commands[i + 1].y,
                             commands[i + 2].x, commands[i + 2].y);
                i += 2;
            }
            break;
        default:
            break;
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath placed(const QPainterPath& path, double sx, double sy, double dx, double dy)
{
    QPainterPath moved = QTransform(sx, 0, 0, sy, dx, dy).map(path);
    moved.setFillRule(Qt::WindingFill);
    return moved;
}

QPainterPath shifted(const QPainterPath& path, double dx, double dy)
{
    return placed(path, 1, 1, dx, dy);
}

// Every stroke loses `dx` on its left and right and `dy` on its top and bottom:
// what stays inside the outline when it is moved by those amounts either way.
// The flat capitals are then stretched back between the guide lines.
QPainterPath trimmed(const QPainterPath& text, double dx, double dy, GuideLines guides)
{
    // A stem from 10 to 20 with dx = 2 meets its copies at 12 to 22 and 8 to 18, so 12 to 18
    // remains.
    QPainterPath thin = text;
    if (dx > 0)
        thin = thin.intersected(shifted(text, dx, 0)).intersected(shifted(text, -dx, 0));
    if (dy > 0)
        thin = thin.intersected(shifted(thin, 0, dy)).intersected(shifted(thin, 0, -dy));
    // With cap = 40 and dy = 2 a flat capital is left 36 high, so sy = 40 / 36, and the shift puts
    // its top, now at capLine + dy, back on capLine. dy must stay below half of cap for sy to be
    // positive and finite.
    const double cap = guides.baseline - guides.capLine;
    const double sy = cap / (cap - 2 * dy);
    return placed(thin, 1, sy, 0, guides.capLine - (guides.capLine + dy) * sy);
}

} // namespace

Lettering::Lettering(GlyphFace face) : table_(glyphTable(face))
{
    // Flat capitals span exactly the cap height; H is flat at both ends in every face.
    const GlyphOutline* h = find(U'H');
    // naturalText() divides by the height of H, so a face without one is unusable.
    if (h == nullptr)
        std::abort();
    capHeight_ = -pathOf(*h).boundingRect().top();
}

const GlyphOutline* Lettering::find(char32_t character) const
{
    const auto it = std::find_if(table_.begin(), table_.end(),
                                 [&](const GlyphOutline& g) { return g.character == character; });
    return it == table_.end() ? nullptr : &*it;
}

QPainterPath Lettering::naturalText(const QString& text, GuideLines guides) const
{
    const double scale = (guides.baseline - guides.capLine) / capHeight_;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    double pen = 0;
    for (char32_t c : text.toUcs4()) {
        if (const GlyphOutline* outline = find(c)) {
            path.addPath(placed(pathOf(*outline), scale, scale, pen, guides.baseline));
            pen += outline->advance * scale;
        } else {
            pen += 0.3 * (guides.baseline - guides.capLine); // a word space
        }
    }
    return path;
}

QPainterPath Lettering::row(std::span<const TextBox> boxes, GuideLines guides, StrokeTrim trim) const
{
    const double cap = guides.baseline - guides.capLine;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const TextBox& box : boxes) {
        QPainterPath text = naturalText(box.text, guides);
        if (trim.across > 0 || trim.upDown > 0)
            text = trimmed(text, trim.across * cap, trim.upDown * cap, guides);
        const QRectF ink = text.boundingRect();
        // Text without ink, such as a lone space, has no width to scale from.
        if (ink.width() <= 0)
            continue;
        // Ink from 2 to 22 in a box from 100 to 130 gives sx = 1.5 and a shift of 97, which puts
        // its edges at 100 and 130.
        const double sx = (box.right - box.left) / ink.width();
        path.addPath(placed(text, sx, 1, box.left - ink.left() * sx, 0));
    }
    return path;
}

QPainterPath Lettering::centred(const QString& text, double centreX, GuideLines guides) const
{
    const QPainterPath natural = naturalText(text, guides);
    const QRectF ink = natural.boundingRect();
    return placed(natural, 1, 1, centreX - ink.center().x(), 0);
}

} // namespace kestrow::drawing
