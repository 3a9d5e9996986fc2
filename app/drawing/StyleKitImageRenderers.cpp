/*
 * Turns drawings into QImages. Each renderer ends in renderImage, which sizes a transparent image
 * for the pixel ratio and lets a draw function paint into it in points. Icons and button faces
 * vary with a colour or pressed state and call it directly. The preset lights and the
 * no-mixers-found icon depend on the ratio alone, so they go through keptImage, which renders on
 * the first request and then hands out the stored image.
 */
#include "drawing/StyleKit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace kestrow {
namespace {

// A transparent image of `size` points at `ratio` device pixels per point.
QImage renderImage(QSizeF size, qreal ratio, const std::function<void(GraphicsContext&)>& draw)
{
    // Rounded up so that a partly covered last pixel is not cut off: 245 x 29 points at a ratio of
    // 1.5 is 367.5 x 43.5 and becomes 368 x 44 pixels.
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens on the image, so that drawing coordinates are points and not
    // pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels; without this fill, areas left undrawn would show leftover
    // memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GraphicsContext context(painter);
    draw(context);
    return image;
}

constexpr QSizeF kIconSize{60, 80};
constexpr QSizeF kButtonSize{200, 200};
constexpr QRectF kButtonFrame{0, 0, 200, 200};
constexpr QSizeF kPresetLightSize{245, 29};

// Images made once per device-pixel ratio, so a window on a screen of another
// ratio gets its own sharp copy instead of a scaled one.
QImage keptImage(const char* name, QSizeF size, qreal ratio, const std::function<void(GraphicsContext&)>& draw)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, qreal>, QImage> images; // guarded by mutex
    // Held while rendering too, so two threads asking for the same image make it once. A draw
    // function must therefore not ask for a kept image itself, because a std::mutex cannot be
    // locked again by the thread that holds it.
    const std::lock_guard lock(mutex);
    // Size and draw function are not part of the key, so each name has to stand for one drawing at
    // one size.
    const auto key = std::make_pair(std::string(name), ratio);
    auto it = images.find(key);
    if (it == images.end())
        it = images.emplace(key, renderImage(size, ratio, draw)).first;
    // QImage shares its pixels until written to, so this copy is cheap and a caller who paints on
    // it leaves the stored image unchanged.
    return it->second;
}

} // namespace

// Serves as a default argument and so is evaluated anew on each call that leaves the ratio out. It
// gives 1 when there is no application object, only a non-GUI one, or no screen.
qreal StyleKit::mainScreenDevicePixelRatio()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->devicePixelRatio();
    return 1;
}

QImage StyleKit::imageOfMixerIcon(const QColor& mixerIconColor, qreal devicePixelRatio)
{
    // Capturing by reference is enough, because renderImage calls the lambda before it returns.
    return renderImage(kIconSize, devicePixelRatio,
                       [&](GraphicsContext& context) { drawMixerIcon(context, {QRectF(QPointF(0, 0), kIconSize), ResizingBehavior::Fit, mixerIconColor}); });
}

QImage StyleKit::imageOfMixerCardIcon(const QColor& mixerIconColor, qreal devicePixelRatio)
{
    return renderImage(kIconSize, devicePixelRatio,
                       [&](GraphicsContext& context) { drawMixerCardIcon(context, {QRectF(QPointF(0, 0), kIconSize), ResizingBehavior::Fit, mixerIconColor}); });
}

QImage StyleKit::imageOfAudioSourcesIcon(const QColor& mixerIconColor, qreal devicePixelRatio)
{
    return renderImage(kIconSize, devicePixelRatio,
                       [&](GraphicsContext& context) { drawAudioSourcesIcon(context, {QRectF(QPointF(0, 0), kIconSize), ResizingBehavior::Fit, mixerIconColor}); });
}

QImage StyleKit::imageOfINTERCOMButton(bool intercomButtonPressed, bool panButtonPressed, qreal devicePixelRatio)
{
    return renderImage(kButtonSize, devicePixelRatio, [&](GraphicsContext& context) {
        drawINTERCOMButton(context, {kButtonFrame, ResizingBehavior::Fit, intercomButtonPressed, panButtonPressed});
    });
}

QImage StyleKit::imageOfPRESETButton(bool panButtonPressed, qreal devicePixelRatio)
{
    return renderImage(kButtonSize, devicePixelRatio, [&](GraphicsContext& context) {
        drawPRESETButton(context, {kButtonFrame, ResizingBehavior::Fit, panButtonPressed});
    });
}

QImage StyleKit::imageOfPANButton(bool panButtonPressed, qreal devicePixelRatio)
{
    return renderImage(kButtonSize, devicePixelRatio, [&](GraphicsContext& context) {
        drawPANButton(context, {kButtonFrame, ResizingBehavior::Fit, panButtonPressed});
    });
}

QImage StyleKit::imageOfAUXButton(bool auxButtonPressed, bool panButtonPressed, qreal devicePixelRatio)
{
    return renderImage(kButtonSize, devicePixelRatio, [&](GraphicsContext& context) {
        drawAUXButton(context, {kButtonFrame, ResizingBehavior::Fit, auxButtonPressed, panButtonPressed});
    });
}

QImage StyleKit::imageOfPresetLight1(qreal devicePixelRatio)
{
    return keptImage("presetLight1", kPresetLightSize, devicePixelRatio, &drawPresetLight1);
}

QImage StyleKit::imageOfPresetLight2(qreal devicePixelRatio)
{
    return keptImage("presetLight2", kPresetLightSize, devicePixelRatio, &drawPresetLight2);
}

QImage StyleKit::imageOfPresetLight3(qreal devicePixelRatio)
{
    return keptImage("presetLight3", kPresetLightSize, devicePixelRatio, &drawPresetLight3);
}

QImage StyleKit::imageOfPresetLight4(qreal devicePixelRatio)
{
    return keptImage("presetLight4", kPresetLightSize, devicePixelRatio, &drawPresetLight4);
}

QImage StyleKit::imageOfPresetLightOFF(qreal devicePixelRatio)
{
    return keptImage("presetLightOFF", kPresetLightSize, devicePixelRatio, &drawPresetLightOFF);
}

QImage StyleKit::imageOfNoMixersFoundIcon(qreal devicePixelRatio)
{
    // Wrapped in a lambda because default arguments do not carry over to a std::function; the
    // empty braces supply them instead.
    return keptImage("noMixersFoundIcon", {600, 600}, devicePixelRatio,
                     [](GraphicsContext& context) { drawNoMixersFoundIcon(context, {}); });
}

} // namespace kestrow
