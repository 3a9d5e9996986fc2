/*
 * Draws an illustration alone, or inside an icon that adds a heading and a hint. The icon calls
 * the plain drawing for its illustration, and both use disconnectedMixerIconColor(), so the parts
 * match.
 */
#include "drawing/StyleKit.h"

#include "drawing/DrawingCanvas.h"
#include "drawing/NoMixersFoundArtwork.h"
#include "drawing/NoMixersFoundIconArtwork.h"

namespace kestrow {

void StyleKit::drawNoMixersFound(GraphicsContext& context, const NoMixersFoundArgs& args)
{
    const DrawingCanvas canvas(context, drawing::nomixers::kCanvas.size(), args.frame, args.resizing);
    drawing::nomixers::paint(context, disconnectedMixerIconColor());
}

void StyleKit::drawNoMixersFoundIcon(GraphicsContext& context, const NoMixersFoundIconArgs& args)
{
    namespace icon = drawing::nomixersicon;
    const DrawingCanvas canvas(context, icon::kCanvas.size(), args.frame, args.resizing);
    // The illustration always fills its rectangle, whatever the icon's own resizing.
    placeDrawing(context, icon::kIllustration, [&](const QRectF& placed) {
        drawNoMixersFound(context, {placed, ResizingBehavior::Stretch});
    });
    // Set after the nested drawing, so the text does not depend on the fill colour left by it.
    context.setFillColor(disconnectedMixerIconColor());
    // Winding fill keeps overlapping contours of the same direction solid, where odd-even would
    // open them.
    context.fillPath(icon::heading(), Qt::WindingFill);
    context.fillPath(icon::hint(), Qt::WindingFill);
}

} // namespace kestrow
