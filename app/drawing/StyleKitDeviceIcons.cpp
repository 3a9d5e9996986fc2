/*
 * Draws the device icons in two layers: an outline function paints on a large canvas of its own,
 * and an icon function places that outline in a fixed rectangle of a 60 x 80 canvas. The caller's
 * resizing applies to the outer canvas only; the outline inside is always stretched, so its
 * proportions come from the placement. The mixer card outline nests once more, placing the mixer
 * outline behind its plate.
 */
#include "drawing/StyleKit.h"

#include "drawing/AudioSourcesArtwork.h"
#include "drawing/DrawingCanvas.h"
#include "drawing/MixerCardArtwork.h"

namespace kestrow {
namespace {

constexpr QSizeF kIconCanvas{60, 80};
// Where each icon places its outline; the outline is stretched into it.
constexpr QRectF kMixerPlacement{2, -5, 56, 89};
// Ends at 86, 6 units below the canvas's lower edge, so a placement is not confined to the 60 x 80
// canvas.
constexpr QRectF kMixerCardPlacement{4, 0, 52, 86};
constexpr QRectF kAudioSourcesPlacement{5, 0, 50, 80};

} // namespace

void StyleKit::drawMixerIcon(GraphicsContext& context, const DeviceIconArgs& args)
{
    // The canvas is not used by name afterwards: constructing it prepares the context for 60 x 80
    // units, so it has to come before placeDrawing.
    const DrawingCanvas canvas(context, kIconCanvas, args.frame, args.resizing);
    placeDrawing(context, kMixerPlacement, [&](const QRectF& placed) {
        drawMixerOutline(context, {placed, ResizingBehavior::Stretch, args.mixerIconColor});
    });
}

void StyleKit::drawMixerCardIcon(GraphicsContext& context, const DeviceIconArgs& args)
{
    const DrawingCanvas canvas(context, kIconCanvas, args.frame, args.resizing);
    placeDrawing(context, kMixerCardPlacement, [&](const QRectF& placed) {
        drawMixerCardOutline(context, {placed, ResizingBehavior::Stretch, args.mixerIconColor});
    });
}

void StyleKit::drawMixerCardOutline(GraphicsContext& context, const DeviceOutlineArgs& args)
{
    namespace card = drawing::mixercard;
    const DrawingCanvas canvas(context, card::kCanvas.size(), args.frame, args.resizing);
    // Painted before the clip is set, so the polygon cuts only the mixer behind and not the plate.
    card::paintPlate(context, args.mixerIconColor);

    // The stand-alone mixer behind the plate: one group, kept off the plate by the
    // polygon, so it never overlaps the plate's own lines.
    context.save();
    context.beginTransparencyLayer();
    QPainterPath clip;
    clip.addPolygon(card::outlineClipPolygon());
    clip.closeSubpath();
    context.clip(clip);
    placeDrawing(context, card::kOutlinePlacement, [&](const QRectF& placed) {
        drawMixerOutline(context, {placed, ResizingBehavior::Stretch, args.mixerIconColor});
    });
    // The layer was opened after the save, so it ends before the restore, which also drops the
    // clip.
    context.endTransparencyLayer();
    context.restore();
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
