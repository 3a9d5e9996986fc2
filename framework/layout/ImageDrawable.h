#pragma once

#include "layout/Layout.h"

#include <QImage>
#include <QRectF>

#include <functional>

namespace kestrow {

// An image that is both a leaf layout and a drawable: laid out, it keeps the
// rectangle; drawn, it fills that rectangle with the image.
struct ImageDrawable {
    using Content = std::function<void(QPainter&)>;

    QImage image;
    QRectF frame;

    void layout(const QRectF& r) { frame = r; }
    // A copy of this value as it stands, as something that draws.
    std::vector<Content> contents() const;
    void draw(QPainter& painter) const;
};

} // namespace kestrow
