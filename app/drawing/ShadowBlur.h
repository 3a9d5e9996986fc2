#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

namespace kestrow {

// The blurred, coloured silhouette of an image's alpha: what a shadow of that
// image looks like. sigma is the Gaussian's deviation in pixels, approximated
// by three box passes. A wide blur is computed at a reduced resolution, which
// a soft shadow does not show, and scaled back up when it is drawn.
class ShadowBlur {
public:
    explicit ShadowBlur(qreal sigma);

    // Source pixels per pixel of the image the silhouette is made from: the
    // caller renders its shape that much smaller.
    [[nodiscard]] int downscale() const { return downscale_; }
    // How far beyond the shape the silhouette reaches, in source pixels.
    [[nodiscard]] int reach() const { return margin_ * downscale_; }

    struct Silhouette {
        QImage image; // at the reduced resolution
        QRectF rect;  // where it goes, in source pixels relative to the reduced image's corner: drawn scaled up to it
    };
    // `reduced` is the shape rendered at 1 / downscale() of its size.
    [[nodiscard]] Silhouette silhouette(const QImage& reduced, const QColor& color) const;

private:
    int boxes_[3] = {0, 0, 0};
    int margin_ = 0;    // in reduced pixels
    int downscale_ = 1; // source pixels per reduced pixel
};

} // namespace kestrow
