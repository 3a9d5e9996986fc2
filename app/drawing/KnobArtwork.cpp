#include "KnobArtwork.h"

#include "DrawingCanvas.h"
#include "KnobGeometry.h"
#include "StyleKit.h"

namespace kestrow::knob {

// Both tracks light their lit part with the volume glow.
qreal KnobArtwork::litGlowBlur() { return StyleKit::volumeGlow().blurRadius; }

QRectF gripBounds()
{
    // The grip's rim reaches 68 from the pot's centre, its edge shadow 12 further at most twice over.
    constexpr qreal reach = 68 + 2 * 12;
    return {171 - reach, 189.78 - reach, 2 * reach, 2 * reach};
}

QRectF levelBounds(const KnobArtwork& artwork, const QRectF& frame, ResizingBehavior resizing)
{
    const QRectF canvas(0, 0, 340, 340);
    const QRectF resized = resizedFrame(resizing, canvas, frame);
    const QTransform toFrame = QTransform::fromScale(resized.width() / canvas.width(), resized.height() / canvas.height())
        * QTransform::fromTranslate(resized.x(), resized.y());
    return toFrame.mapRect(gripBounds() | artwork.trackBounds());
}

void drawKnob(GraphicsContext& context, const KnobArtwork& artwork, const QRectF& frame, ResizingBehavior resizing, qreal level)
{
    const DrawingCanvas canvas(context, {340, 340}, frame, resizing);
    const qreal clamped = clampedLevel(level);
    artwork.drawFace(context);
    placePot(context, clamped, PotPart::Grip);
    artwork.drawTrack(context, canvas.shadowScale(), clamped);
}

} // namespace kestrow::knob
