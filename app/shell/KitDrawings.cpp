#include "shell/KitDrawings.h"

#include "drawing/StyleKit.h"

#include <QImage>

namespace kestrow {

namespace {

// The kit composites its shadows and layers by device position, which a child
// widget's painter offsets; drawn on an image of its own, a drawing lands
// where it belongs wherever the widget sits.
template <typename Draw>
void drawIsolated(QPainter& painter, const QRectF& frame, Draw draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image((frame.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter imagePainter(&image);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        GraphicsContext context(imagePainter);
        draw(context, QRectF(QPointF(0, 0), frame.size()));
    }
    painter.drawImage(frame.topLeft(), image);
}

} // namespace

ShellDrawings kitDrawings()
{
    return ShellDrawings{
        .jackLogo =
            [](QPainter& painter, const QRectF& frame, const QColor& color) {
                drawIsolated(painter, frame, [&](GraphicsContext& context, const QRectF& local) {
                    StyleKit::drawJackLogo(context, {.frame = local, .resizing = ResizingBehavior::Fit,
                                                     .launchScreenJackColor = color});
                });
            },
        .wifiUnreachableIcon =
            [](QPainter& painter, const QRectF& frame, double unreachableOpacity) {
                drawIsolated(painter, frame, [&](GraphicsContext& context, const QRectF& local) {
                    StyleKit::drawWifiUnreachableIcon(context, {.frame = local, .resizing = ResizingBehavior::Fit,
                                                                .wifiUnreachableOpacity = unreachableOpacity});
                });
            },
        .checkmark =
            [](QPainter& painter, const QRectF& frame) {
                drawIsolated(painter, frame,
                             [](GraphicsContext& context, const QRectF& local) { StyleKit::drawCheckmark(context, local); });
            },
    };
}

} // namespace kestrow
