/*
 * Holds the palette and builds the glows from it. Each glow asks for its base colour through that
 * colour's accessor when the glow is first requested, so the colour exists before the glow
 * whatever order callers use. Callers receive references to shared constant objects, never copies.
 */
#include "StyleKit.h"

namespace kestrow {

namespace {

// Scales the alpha rather than setting it: an opaque base gives 0.75, a base at 0.5 would give
// 0.375. Working on a copy leaves the palette colour as it was.
Shadow glowOf(const QColor& base)
{
    QColor color = base;
    color.setAlphaF(0.75f * base.alphaF());
    return {color, QPointF(0, 0), 18};
}

} // namespace

// Function-local statics: made once on first use, safe when threads race.
const QColor& StyleKit::panIndicator()
{
    static const QColor color = QColor::fromRgbF(0, 1, 0, 1);
    return color;
}

const QColor& StyleKit::auxIndicator()
{
    static const QColor color = QColor::fromRgbF(1, 0, 0, 1);
    return color;
}

const QColor& StyleKit::volumeIndicator()
{
    static const QColor color = QColor::fromRgbF(0.255f, 0.552f, 1, 1);
    return color;
}

const QColor& StyleKit::linkIndicator()
{
    static const QColor color = QColor::fromRgbF(0, 1, 1, 1);
    return color;
}

const QColor& StyleKit::disconnectedMixerIconColor()
{
    static const QColor color = QColor::fromRgbF(0.672f, 0.672f, 0.672f, 1);
    return color;
}

const QColor& StyleKit::gray()
{
    static const QColor color = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1);
    return color;
}

const QColor& StyleKit::darkGray()
{
    static const QColor color = QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1);
    return color;
}

const QColor& StyleKit::lightGray()
{
    static const QColor color = QColor::fromRgbF(2 / 3.0f, 2 / 3.0f, 2 / 3.0f, 1);
    return color;
}

const Shadow& StyleKit::volumeGlow()
{
    static const Shadow glow = glowOf(volumeIndicator());
    return glow;
}

const Shadow& StyleKit::panGlow()
{
    static const Shadow glow = glowOf(panIndicator());
    return glow;
}

// Takes the link colour, since the palette has no entry of its own for width.
const Shadow& StyleKit::widthGlow()
{
    static const Shadow glow = glowOf(linkIndicator());
    return glow;
}

const Shadow& StyleKit::auxGlow()
{
    static const Shadow glow = glowOf(auxIndicator());
    return glow;
}

} // namespace kestrow
