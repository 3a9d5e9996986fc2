/*
 * Renders icons into transparent images at a given device pixel ratio. Each imageOf function
 * passes its drawing to renderImage, which sets up the image, painter and context. The two
 * coloured icons are painted anew on every call, while the no-mixers icon goes through a shared,
 * locked store and is painted once per ratio.
 */
#include "drawing/StyleKit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace kestrow {
namespace {

// A transparent image of `size` points at `ratio` device pixels per point.
QImage renderImage(QSizeF size, qreal ratio, const std::function<void(GraphicsContext&)>& draw)
{
    // Rounding up keeps a fractional last pixel: 60 x 80 points at 1.33 need 79.8 x 106.4 pixels
    // and get 80 x 107.
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that drawing code works in points while the image holds
    // device pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage's pixels are uninitialised, and the drawing need not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GraphicsContext context(painter);
    draw(context);
    return image;
}

// Images made once per device-pixel ratio, so a window on a screen of another
// ratio gets its own sharp copy instead of a scaled one.
class KeptImages
{
public:
    // `make` runs with the lock held, so two threads asking for the same image paint it once. It
    // must not call get on the same store, as the mutex is not recursive.
    QImage get(const char* name, qreal ratio, const std::function<QImage()>& make)
    {
        const std::lock_guard lock(mutex_);
        const auto key = std::make_pair(std::string(name), ratio);
        auto it = images_.find(key);
        if (it == images_.end())
            it = images_.emplace(key, make()).first;
        return it->second;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, qreal>, QImage> images_; // guarded by mutex_
};

KeptImages& keptImages()
{
    static KeptImages images;
    return images;
}

} // namespace

qreal StyleKit::mainScreenDevicePixelRatio()
{
    // Without a GUI application, or without a screen, the ratio falls back to 1.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->devicePixelRatio();
    return 1;
}

QImage StyleKit::imageOfMixerCardIcon(const QColor& mixerIconColor, qreal devicePixelRatio)
{
    return renderImage({60, 80}, devicePixelRatio, [&](GraphicsContext& context) {
        drawMixerCardIcon(context, QRectF(0, 0, 60, 80), ResizingBehavior::Fit, mixerIconColor);
    });
}

QImage StyleKit::imageOfAudioSourcesIcon(const QColor& mixerIconColor, qreal devicePixelRatio)
{
    return renderImage({60, 80}, devicePixelRatio, [&](GraphicsContext& context) {
        drawAudioSourcesIcon(context, QRectF(0, 0, 60, 80), ResizingBehavior::Fit, mixerIconColor);
    });
}

QImage StyleKit::imageOfNoMixersFoundIcon(qreal devicePixelRatio)
{
    // The key holds just the name and the ratio, so the drawing may depend on nothing else; a
    // colour argument, for one, would have to join the key.
    return keptImages().get("noMixersFoundIcon", devicePixelRatio, [devicePixelRatio] {
        return renderImage({600, 600}, devicePixelRatio, [](GraphicsContext& context) {
            drawNoMixersFoundIcon(context, QRectF(0, 0, 600, 600), ResizingBehavior::Fit);
        });
    });
}

} // namespace kestrow
