/*
 * Builds the icon's two lines of lettering as filled outlines, laid out from fixed horizontal
 * boxes on the 600 x 600 canvas. heading() sets single bold letters and hint() whole words in
 * regular weight; both go through Lettering and then reversedWinding. The results are kept in
 * function statics, so the layout runs on the first call and later callers share the same const
 * path.
 */
#include "drawing/NoMixersFoundIconArtwork.h"

#include "drawing/Lettering.h"

#include <array>

namespace kestrow::drawing::nomixersicon {
namespace {

// The icon's outlines wind counter-clockwise on screen, counters clockwise.
QPainterPath reversedWinding(const QPainterPath& path)
{
    QPainterPath reversed = path.toReversed();
    // The rule is set after the reversal, since a new path starts with odd-even filling. Reversing
    // flips outer outlines and counters alike, so they still run against each other and the
    // counters stay holes.
    reversed.setFillRule(Qt::WindingFill);
    return reversed;
}

QPainterPath buildHeading()
{
    const std::array<TextBox, 13> letters{{
        {"N", 58.87, 91.51},   {"O", 96.42, 133.30},  {"M", 148.83, 189.82},
        {"I", 195.77, 205.27}, {"X", 209.49, 245.07}, {"E", 249.26, 274.86},
        {"R", 280.53, 311.94}, {"S", 314.71, 345.97}, {"F", 361.32, 386.73},
        {"O", 390.20, 427.08}, {"U", 432.02, 464.19}, {"N", 470.14, 502.77},
        {"D", 508.73, 541.80},
    }};
    return reversedWinding(Lettering(GlyphFace::Bold).row(letters, {497.88, 535.23}));
}

QPainterPath buildHint()
{
    // Word spaces come from the boxes alone: "Connect" ends at 141.19 and the next word starts at
    // 147.36, a gap of 6.17. A longer word therefore needs the boxes after it moved too.
    const std::array<TextBox, 11> words{{
        {QStringLiteral("Connect"), 76.24, 141.19},
        {QString::fromUtf8("Hub\u2019s"), 147.36, 190.50},
        {QStringLiteral("KBUS"), 196.73, 241.21},
        {QStringLiteral("IN"), 247.52, 261.75},
        {QStringLiteral("to"), 267.61, 282.48},
        {QStringLiteral("a"), 287.98, 295.56},
        {QStringLiteral("wireless"), 301.22, 364.20},
        {QStringLiteral("router"), 370.22, 416.63},
        {QStringLiteral("to"), 421.41, 436.28},
        {QStringLiteral("see"), 441.85, 468.32},
        {QStringLiteral("Mixers"), 474.54, 524.29},
    }};
    return reversedWinding(Lettering(GlyphFace::Regular).row(words, {548.02, 560.00}));
}

} // namespace

const QPainterPath& heading()
{
    static const QPainterPath path = buildHeading();
    return path;
}

const QPainterPath& hint()
{
    static const QPainterPath path = buildHint();
    return path;
}

} // namespace kestrow::drawing::nomixersicon
