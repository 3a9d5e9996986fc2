#include "drawing/StyleKit.h"

#include "drawing/AudioSourcesArtwork.h"
#include "drawing/DrawingCanvas.h"
#include "drawing/MixerCardArtwork.h"

namespace kestrow {
namespace {

constexpr QSizeF kIconCanvas{60, 80};
// Where each icon places its outline; the outline is stretched into it.
constexpr QRectF kMixerCardPlacement{4, 0, 52, 86};
constexpr QRectF kAudioSourcesPlacement{5, 0, 50, 80};

} // namespace

void StyleKit::drawMixerCardIcon(GraphicsContext& context, const QRectF& frame, ResizingBehavior resizing,
                                 const QColor& mixerIconColor)
{
    const DrawingCanvas canvas(context, kIconCanvas, frame, resizing);
    placeDrawing(context, kMixerCardPlacement, [&](const QRectF& placed) {
        drawMixerCardOutline(context, placed, ResizingBehavior::Stretch, mixerIconColor);
    });
}

void StyleKit::drawMixerCardOutline(GraphicsContext& context, const QRectF& frame, ResizingBehavior resizing,
                                    const QColor& mixerIconColor)
{
    const DrawingCanvas canvas(context, drawing::mixercard::kCanvas.size(), frame, resizing);
    drawing::mixercard::paintPlate(context, mixerIconColor);
}

void StyleKit::drawAudioSourcesIcon(GraphicsContext& context, const QRectF& frame, ResizingBehavior resizing,
                                    const QColor& mixerIconColor)
{
    const DrawingCanvas canvas(context, kIconCanvas, frame, resizing);
    placeDrawing(context, kAudioSourcesPlacement, [&](const QRectF& placed) {
        drawAudioSourcesOutline(context, placed, ResizingBehavior::Stretch, mixerIconColor);
    });
}

void StyleKit::drawAudioSourcesOutline(GraphicsContext& context, const QRectF& frame, ResizingBehavior resizing,
                                       const QColor& mixerIconColor)
{
    const DrawingCanvas canvas(context, drawing::audiosources::kCanvas.size(), frame, resizing);
    drawing::audiosources::paint(context, mixerIconColor);
}

} // namespace kestrow
