#pragma once

#include "drawing/GraphicsContext.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrow::test {

// A transparent image of `logical` points at the given device-pixel ratio,
// drawn into through a GraphicsContext; pixels are read in points.
struct RenderedImage {
    QImage image;

    RenderedImage(QSizeF logical, qreal ratio, const std::function<void(GraphicsContext&)>& draw)
        : image(QSize(static_cast<int>(std::ceil(logical.width() * ratio)), static_cast<int>(std::ceil(logical.height() * ratio))),
                QImage::Format_ARGB32_Premultiplied)
    {
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        GraphicsContext context(painter);
        draw(context);
    }

    [[nodiscard]] QColor at(qreal x, qreal y) const
    {
        const qreal r = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>(std::floor(x * r)), static_cast<int>(std::floor(y * r)));
    }
};

// The largest difference of any channel of any pixel between two images of
// one size; 255 when their sizes differ.
inline int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(lineA[x]) - qRed(lineB[x])), std::abs(qGreen(lineA[x]) - qGreen(lineB[x])),
                                std::abs(qBlue(lineA[x]) - qBlue(lineB[x])), std::abs(qAlpha(lineA[x]) - qAlpha(lineB[x]))});
        }
    }
    return largest;
}

// Channels within `tolerance` of 255 units.
inline bool near(const QColor& actual, const QColor& expected, int tolerance = 8)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

} // namespace kestrow::test
