/*
 * Shrinks a copy of the font until the text fits the width or the font is down to `smallest`, and
 * elides the text only if it is still too wide.
 */
#include "widgets/FittedText.h"

#include <QFontMetricsF>

#include <algorithm>

namespace kestrow {

FittedText fitText(const QString& text, const QFont& font, qreal width, qreal smallest)
{
    // A font sized in points reports a pixel size of -1, so this tells which unit to read and
    // write throughout.
    const bool inPixels = font.pixelSize() > 0;
    const auto sizeOf = [inPixels](const QFont& f) { return inPixels ? qreal(f.pixelSize()) : f.pointSizeF(); };
    const auto resize = [inPixels](QFont& f, qreal size) {
        if (inPixels)
            f.setPixelSize(std::max(1, int(size)));
        else
            f.setPointSizeF(size);
    };
    FittedText fitted{font, text};
    const auto wide = [&] { return QFontMetricsF(fitted.font).horizontalAdvance(text); };
    if (wide() > width && sizeOf(fitted.font) > smallest) {
        // Text does not scale quite linearly with its size: shrink by the
        // ratio, then step by step until it fits.
        resize(fitted.font, std::max(smallest, sizeOf(fitted.font) * std::max<qreal>(width, 0) / wide()));
        // A 12-point text 200 wide in a width of 150 is at 9 points by now, and goes on to 8.5, 8
        // and so on while it is still too wide.
        const qreal step = inPixels ? 1 : 0.5;
        while (wide() > width && sizeOf(fitted.font) > smallest)
            resize(fitted.font, std::max(smallest, sizeOf(fitted.font) - step));
    }
    if (wide() > width)
        fitted.text = QFontMetricsF(fitted.font).elidedText(text, Qt::ElideRight, std::max<qreal>(width, 0));
    return fitted;
}

} // namespace kestrow
