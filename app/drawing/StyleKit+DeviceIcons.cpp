/*
 * Draws the two device icons, each as an outline placed inside a 60 x 80 icon canvas. An icon
 * function fits that canvas to the caller's frame, then hands the placed rectangle to its outline
 * function, which fits the artwork's own canvas into it. The outline functions can also be called
 * directly, with a frame and resizing of the caller's choice.
 */
#include "drawing/StyleKit.h"

#include "drawing/AudioSourcesArtwork.h"
#include "drawing/DrawingCanvas.h"
#include "drawing/MixerCardArtwork.h"

namespace kestrow {
namespace {

constexpr QSizeF kIconCanvas{60, 80};
// Where each icon places its outline; the outline is stretched into it.
constexpr QRectF kMixerCardPlacement{4, 0, 52, 86};
// Leaves 5 units free on either side of the 60 wide canvas and uses its full height.
constexpr QRectF kAudioSourcesPlacement{5, 0, 50, 80};

} // namespace

void StyleKit::drawMixerCardIcon(GraphicsContext& context, const DeviceIconArgs& args)
{
    const DrawingCanvas canvas(context, kIconCanvas, args.frame, args.resizing);
    placeDrawing(context, kMixerCardPlacement, [&](const QRectF& placed) {
        // Stretch scales the axes separately, so the outline fills the placement whatever its own
        // proportions. The caller's resizing has already been applied by the icon canvas and must
        // not be applied twice.
        drawMixerCardOutline(context, {placed, ResizingBehavior::Stretch, args.mixerIconColor});
    });
}

void StyleKit::drawMixerCardOutline(GraphicsContext& context, const DeviceOutlineArgs& args)
{
    const DrawingCanvas canvas(context, drawing::mixercard::kCanvas.size(), args.frame, args.resizing);
    drawing::mixercard::paintPlate(context, args.mixerIconColor);
}

void StyleKit::drawAudioSourcesIcon(GraphicsContext& context, const DeviceIconArgs& args)
{
    const DrawingCanvas canvas(context, kIconCanvas, args.frame, args.resizing);
    placeDrawing(context, kAudioSourcesPlacement, [&](const QRectF& placed) {
        drawAudioSourcesOutline(context, {placed, ResizingBehavior::Stretch, args.mixerIconColor});
    });
}

void StyleKit::drawAudioSourcesOutline(GraphicsContext& context, const DeviceOutlineArgs& args)
{
    const DrawingCanvas canvas(context, drawing::audiosources::kCanvas.size(), args.frame, args.resizing);
    drawing::audiosources::paint(context, args.mixerIconColor);
}

} // namespace kestrow
