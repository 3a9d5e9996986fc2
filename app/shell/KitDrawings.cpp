/*
 * Supplies the shell's drawings as callables that forward to StyleKit. Each one passes through
 * drawInFrame, which wraps the caller's painter in a GraphicsContext and clips it to the frame
 * before the kit draws.
 */
#include "shell/KitDrawings.h"

#include "drawing/StyleKit.h"

namespace kestrow {

namespace {

// Draws with the kit into the painter, inside `frame` and nowhere else.
template <typename Draw>
void drawInFrame(QPainter& painter, const QRectF& frame, Draw draw)
{
    GraphicsContext context(painter);
    context.clipToRect(frame);
    draw(context);
}

} // namespace

ShellDrawings kitDrawings()
{
    // The outer lambdas capture nothing, so the returned callables hold no reference to this call
    // and can outlive it.
    return ShellDrawings{
        .jackLogo =
            [](QPainter& painter, const QRectF& frame, const QColor& color) {
                // The inner lambda may capture by reference because drawInFrame runs it before
                // returning and does not store it. The colour arrives with each call, which lets
                // the launch screen redraw the logo as its colour steps on.
                drawInFrame(painter, frame, [&](GraphicsContext& context) {
                    StyleKit::drawJackLogo(context, {.frame = frame, .resizing = ResizingBehavior::Fit,
                                                     .launchScreenJackColor = color});
                });
            },
        .wifiUnreachableIcon =
            [](QPainter& painter, const QRectF& frame, double unreachableOpacity, const QColor& markHalo) {
                drawInFrame(painter, frame, [&](GraphicsContext& context) {
                    StyleKit::drawWifiUnreachableIcon(context, {.frame = frame, .resizing = ResizingBehavior::Fit,
                                                                .wifiUnreachableOpacity = unreachableOpacity,
                                                                .markHalo = markHalo});
                });
            },
        .checkmark =
            [](QPainter& painter, const QRectF& frame) {
                drawInFrame(painter, frame, [&](GraphicsContext& context) { StyleKit::drawCheckmark(context, frame); });
            },
    };
}

} // namespace kestrow
