/*
 * Builds the ring and the word of each firmware face as paths in a unit square, then maps them
 * into a frame and fills them in one colour. A word is put together letter by letter, some letters
 * from a bold font and stretched to a given height, the others from fixed corner outlines. The
 * finished words are kept in unit coordinates, so painting only has to map them to the frame asked
 * for.
 */
#include "drawing/FirmwareFaceArtwork.h"

#include "drawing/FirmwareFaceCapitals.h"
#include "drawing/Lettering.h"

#include "drawing/GraphicsContext.h"

#include <QTransform>

#include <array>
#include <span>
#include <variant>
#include <vector>

namespace kestrow::drawing::firmwareface {
namespace {

// Outer circle clockwise, a seam in, the inner circle the other way, the seam out.
QPainterPath annulus(double centreX, double outerLeft, double outerRight, double outerTop,
                     double outerBottom, double outerHandle, double innerRadius,
                     double innerHandle)
{
    const double cy = 0.5;
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(outerRight, cy);
    p.cubicTo(outerRight, cy + outerHandle, centreX + outerHandle, outerBottom, centreX, outerBottom);
    p.cubicTo(centreX - outerHandle, outerBottom, outerLeft, cy + outerHandle, outerLeft, cy);
    p.cubicTo(outerLeft, cy - outerHandle, centreX - outerHandle, outerTop, centreX, outerTop);
    p.cubicTo(centreX + outerHandle, outerTop, outerRight, cy - outerHandle, outerRight, cy);
    const double ir = centreX + innerRadius, il = centreX - innerRadius;
    const double it = cy - innerRadius, ib = cy + innerRadius;
    // The inner circle runs against the outer one, so the winding count inside it falls to zero
    // and the hole stays empty; in the same direction the whole disc would fill.
    p.lineTo(ir, cy);
    p.cubicTo(ir, cy - innerHandle, centreX + innerHandle, it, centreX, it);
    p.cubicTo(centreX - innerHandle, it, il, cy - innerHandle, il, cy);
    p.cubicTo(il, cy + innerHandle, centreX - innerHandle, ib, centreX, ib);
    p.cubicTo(centreX + innerHandle, ib, ir, cy + innerHandle, ir, cy);
    // Goes back along the seam, which is thus walked once each way and encloses no area.
    p.lineTo(outerRight, cy);
    p.closeSubpath();
    return p;
}

const StrokeTrim kFaceWeight{0.028, 0.042};

// How far a letter reaches up and down: round letters pass the guide lines by
// their overshoot.
struct UpDown {
    double top, bottom;
};

// A letter from the font, fitted to its box.
struct FontLetter {
    QString text;
    double left, right;
    UpDown upDown;
};

// A font letter, or a straight one from its corners.
using Letter = std::variant<FontLetter, capitals::Corners>;

QPainterPath fitted(const Lettering& font, const FontLetter& letter, GuideLines guides)
{
    // The faces' strokes: stems about 0.19 and bars about 0.11 of the cap height.
    const TextBox box{letter.text, letter.left, letter.right};
    const QPainterPath across = font.row(std::span(&box, 1), guides, kFaceWeight);
    const QRectF ink = across.boundingRect();
    // An outline without height, such as an empty one, is returned as it is, since the scale below
    // divides by the height.
    if (ink.height() <= 0)
        return across;
    const double sy = (letter.upDown.bottom - letter.upDown.top) / ink.height();
    // Only y changes: it is multiplied by sy and shifted so that the ink's top lands on upDown.top
    // and its bottom on upDown.bottom. Ink from 0.43 to 0.57 fitted to 0.42 to 0.58 gets sy = 0.16
    // / 0.14, about 1.143, and a shift of about -0.071.
    QPainterPath path = QTransform(1, 0, 0, sy, 0, letter.upDown.top - ink.top() * sy).map(across);
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath wordOf(std::span<const Letter> letters, GuideLines guides)
{
    const Lettering font(GlyphFace::Bold);
    QPainterPath path;
    // addPath() brings over the elements but not the fill rule, so the rule has to be set on the
    // joined path itself.
    path.setFillRule(Qt::WindingFill);
    for (const Letter& letter : letters) {
        if (const auto* fromFont = std::get_if<FontLetter>(&letter))
            path.addPath(fitted(font, *fromFont, guides));
        else
            path.addPath(capitals::outline(std::get<capitals::Corners>(letter)));
    }
    return path;
}

QPainterPath letteringOf(Word word)
{
    // Round letters reach about 0.0045 past the flat ones at each end; at the top here, 0.42599 -
    // 0.42146 = 0.00453.
    const UpDown stopFlat{0.42599, 0.57911};
    const UpDown stopRound{0.42146, 0.58372};
    const UpDown buttonFlat{0.42432, 0.57745};
    const UpDown buttonRound{0.41979, 0.58206};
    // The guide lines keep the flat height for round letters too; fitted() then stretches those to
    // their own reach.
    const GuideLines stopGuides{stopFlat.top, stopFlat.bottom};
    const GuideLines buttonGuides{buttonFlat.top, buttonFlat.bottom};
    switch (word) {
    case Word::Stop:
        return wordOf(std::vector<Letter>{FontLetter{"S", 0.24307, 0.35549, stopRound}, capitals::stopT(),
                                          FontLetter{"O", 0.50003, 0.63823, stopRound},
                                          FontLetter{"P", 0.65229, 0.75784, stopFlat}},
                      stopGuides);
    case Word::Reboot:
        return wordOf(std::vector<Letter>{FontLetter{"R", 0.11143, 0.22393, buttonFlat}, capitals::rebootE(),
                                          FontLetter{"B", 0.34776, 0.45940, buttonFlat},
                                          FontLetter{"O", 0.46971, 0.60792, buttonRound},
                                          FontLetter{"O", 0.61667, 0.75487, buttonRound}, capitals::rebootT()},
                      buttonGuides);
    case Word::Install:
        return wordOf(std::vector<Letter>{capitals::installI(), capitals::installN(),
                                          FontLetter{"S", 0.27651, 0.38893, buttonRound}, capitals::installT(),
                                          FontLetter{"A", 0.52729, 0.67628, buttonFlat}, capitals::installL(),
                                          capitals::installSecondL()},
                      buttonGuides);
    case Word::Exit:
        return wordOf(std::vector<Letter>{capitals::exitE(), FontLetter{"X", 0.40092, 0.52624, buttonFlat},
                                          capitals::exitI(), capitals::exitT()},
                      buttonGuides);
    }
    // Reached only by a value that matches none of the cases; the word is then an empty path.
    return {};
}

} // namespace

QPainterPath ring(Word word)
{
    // The Stop ring sits about 0.0016 further left than the ring of the other words; its remaining
    // measures are the same.
    if (word == Word::Stop)
        return annulus(0.50044, 0.00377, 0.99711, 0.00333, 0.99667, 0.2743, 0.447, 0.24687);
    return annulus(0.50209, 0.00542, 0.99875, 0.00333, 0.99667, 0.27430, 0.44700, 0.24687);
}

// The first call builds all four words, whichever is asked for. Later calls return a copy from the
// array, which is cheap because QPainterPath shares its data until one side changes it.
QPainterPath lettering(Word word)
{
    // Thinning a word takes path intersections: made once per word.
    static const std::array<QPainterPath, 4> words{letteringOf(Word::Stop), letteringOf(Word::Reboot),
                                                   letteringOf(Word::Install), letteringOf(Word::Exit)};
    // The word's number is the index, so the array must list the words in the order of the
    // enumeration; at() throws for a number past the end.
    return words.at(static_cast<std::size_t>(word));
}

QPainterPath inFrame(const QPainterPath& unitPath, const QRectF& frame)
{
    // A negative width or height is turned into the positive rectangle over the same area, so the
    // face is not mirrored.
    const QRectF r = frame.normalized();
    // Each axis scales by itself: x becomes left + x × width, so in a frame starting at 100 and
    // 600 wide, 0.5 lands at 400. A frame that is not square turns the ring into an oval.
    QPainterPath mapped = QTransform(r.width(), 0, 0, r.height(), r.left(), r.top()).map(unitPath);
    mapped.setFillRule(Qt::WindingFill);
    return mapped;
}

void paint(GraphicsContext& context, Word word, const QRectF& frame, const QColor& color)
{
    context.setFillColor(color);
    context.fillPath(inFrame(lettering(word), frame), Qt::WindingFill);
    context.fillPath(inFrame(ring(word), frame), Qt::WindingFill);
}

} // namespace kestrow::drawing::firmwareface
