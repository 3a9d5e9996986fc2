/*
 * Draws the firmware install screen by pairing artwork with colours. The four button faces differ
 * only in word and colour and take the frame directly, while the progress drawing goes through a
 * DrawingCanvas and so accepts a resizing choice. drawFirmwareUpdate snaps its frame and then
 * hands over to drawFirmwareUpdatePrimitives.
 */
#include "drawing/StyleKit.h"

#include "drawing/DrawingCanvas.h"
#include "drawing/FirmwareFaceArtwork.h"
#include "drawing/ProgressArtwork.h"

namespace kestrow {

using drawing::firmwareface::Word;

void StyleKit::drawFirmwareUpdateStopButton(GraphicsContext& context, const QRectF& firmwareUpdateButtonsFrame)
{
    drawing::firmwareface::paint(context, Word::Stop, firmwareUpdateButtonsFrame, auxIndicator());
}

void StyleKit::drawFirmwareUpdateRebootButton(GraphicsContext& context, const QRectF& firmwareUpdateButtonsFrame)
{
    drawing::firmwareface::paint(context, Word::Reboot, firmwareUpdateButtonsFrame, panIndicator());
}

void StyleKit::drawFirmwareUpdateInstallButton(GraphicsContext& context, const QRectF& firmwareUpdateButtonsFrame)
{
    drawing::firmwareface::paint(context, Word::Install, firmwareUpdateButtonsFrame, linkIndicator());
}

void StyleKit::drawFirmwareUpdateExitButton(GraphicsContext& context, const QRectF& firmwareUpdateButtonsFrame)
{
    // White is not a palette entry, so it is built here on each call.
    drawing::firmwareface::paint(context, Word::Exit, firmwareUpdateButtonsFrame, QColor(Qt::white));
}

void StyleKit::drawFirmwareUpdatePrimitives(GraphicsContext& context, const FirmwareUpdatePrimitivesArgs& args)
{
    const DrawingCanvas canvas(context, drawing::progress::kCanvas.size(), args.frame, args.resizing);
    drawing::progress::paint(context, args.firmwareUpdateProgress, volumeIndicator());
}

void StyleKit::drawFirmwareUpdate(GraphicsContext& context, const FirmwareUpdateArgs& args)
{
    // Snapped before placing, so the primitives only ever work from the adjusted frame. Should
    // snapping change its proportions, Stretch still fills it on both axes.
    const QRectF snapped = drawing::progress::snappedFrame(args.frame);
    placeDrawing(context, snapped, [&](const QRectF& placed) {
        drawFirmwareUpdatePrimitives(context, {placed, ResizingBehavior::Stretch, args.firmwareUpdateProgress});
    });
}

} // namespace kestrow
