#pragma once

#include "ColorMix.h"
#include "GraphicsContext.h"
#include "ResizingBehavior.h"
#include "Shadow.h"

#include <QColor>
#include <QRectF>

namespace kestrow {

// The application's drawing kit: one palette, four glows and every drawing of
// the knobs, buttons, lights and icons, each drawn from a few parameters into
// any frame of a GraphicsContext. Palette colours and glows are made once and
// shared; drawings keep nothing between calls.
class StyleKit {
public:
    StyleKit() = delete;

    // Palette
    static const QColor& panIndicator();
    static const QColor& auxIndicator();
    static const QColor& volumeIndicator();
    static const QColor& linkIndicator();
    static const QColor& disconnectedMixerIconColor();

    // Glows: the base colour at three quarters of its alpha, no offset, blur 18.
    static const Shadow& volumeGlow();
    static const Shadow& panGlow();
    static const Shadow& widthGlow();
    static const Shadow& auxGlow();
};

} // namespace kestrow
