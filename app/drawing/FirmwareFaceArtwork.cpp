#include "drawing/FirmwareFaceArtwork.h"

#include "drawing/Lettering.h"

#include "drawing/GraphicsContext.h"

#include <QTransform>

#include <array>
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
    p.lineTo(ir, cy);
    p.cubicTo(ir, cy - innerHandle, centreX + innerHandle, it, centreX, it);
    p.cubicTo(centreX - innerHandle, it, il, cy - innerHandle, il, cy);
    p.cubicTo(il, cy + innerHandle, centreX - innerHandle, ib, centreX, ib);
    p.cubicTo(centreX + innerHandle, ib, ir, cy + innerHandle, ir, cy);
    p.lineTo(outerRight, cy);
    p.closeSubpath();
    return p;
}

const StrokeTrim kFaceWeight{0.028, 0.042};

QPainterPath letteringOf(Word word)
{
    const GuideLines buttonGuides{0.42432, 0.57745};
    std::vector<TextBox> letters;
    GuideLines guides = buttonGuides;
    switch (word) {
    case Word::Stop:
        guides = {0.42599, 0.57911};
        letters = {{"S", 0.24307, 0.35549}, {"T", 0.36112, 0.49245},
                   {"O", 0.50003, 0.63823}, {"P", 0.65229, 0.75784}};
        break;
    case Word::Reboot:
        letters = {{"R", 0.11143, 0.22393}, {"E", 0.23260, 0.33292}, {"B", 0.34776, 0.45940},
                   {"O", 0.46971, 0.60792}, {"O", 0.61667, 0.75487}, {"T", 0.76206, 0.89339}};
        break;
    case Word::Install:
        letters = {{"I", 0.09010, 0.11917}, {"N", 0.13854, 0.26081}, {"S", 0.27651, 0.38893},
                   {"T", 0.39456, 0.52589}, {"A", 0.52729, 0.67628}, {"L", 0.68417, 0.79276},
                   {"L", 0.80589, 0.91448}};
        break;
    case Word::Exit:
        letters = {{"E", 0.29436, 0.39467}, {"X", 0.40092, 0.52624}, {"I", 0.53757, 0.56663},
                   {"T", 0.57913, 0.71046}};
        break;
    }
    // The faces' strokes: stems about 0.19 and bars about 0.11 of the cap height.
    return Lettering(GlyphFace::Bold).row(letters, guides, kFaceWeight);
}

} // namespace

QPainterPath ring(Word word)
{
    if (word == Word::Stop)
        return annulus(0.50044, 0.00377, 0.99711, 0.00333, 0.99667, 0.2743, 0.447, 0.24687);
    return annulus(0.50209, 0.00542, 0.99875, 0.00333, 0.99667, 0.27430, 0.44700, 0.24687);
}

QPainterPath lettering(Word word)
{
    // Thinning a word takes path intersections: made once per word.
    static const std::array<QPainterPath, 4> words{letteringOf(Word::Stop), letteringOf(Word::Reboot),
                                                   letteringOf(Word::Install), letteringOf(Word::Exit)};
    return words.at(static_cast<std::size_t>(word));
}

QPainterPath inFrame(const QPainterPath& unitPath, const QRectF& frame)
{
    const QRectF r = frame.normalized();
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
