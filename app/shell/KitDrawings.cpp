#include "shell/KitDrawings.h"

#include "drawing/StyleKit.h"

namespace kestrow {

ShellDrawings kitDrawings()
{
    return ShellDrawings{
        .jackLogo =
            [](QPainter& painter, const QRectF& frame, const QColor& color) {
                GraphicsContext context(painter);
                StyleKit::drawJackLogo(context, {.frame = frame, .resizing = ResizingBehavior::Fit,
                                                 .launchScreenJackColor = color});
            },
        .wifiUnreachableIcon =
            [](QPainter& painter, const QRectF& frame, double unreachableOpacity) {
                GraphicsContext context(painter);
                StyleKit::drawWifiUnreachableIcon(context, {.frame = frame, .resizing = ResizingBehavior::Fit,
                                                            .wifiUnreachableOpacity = unreachableOpacity});
            },
        .checkmark =
            [](QPainter& painter, const QRectF& frame) {
                GraphicsContext context(painter);
                StyleKit::drawCheckmark(context, frame);
            },
    };
}

} // namespace kestrow
