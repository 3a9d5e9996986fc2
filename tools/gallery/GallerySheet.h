#pragma once

#include "drawing/GraphicsContext.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

namespace kestrow {

// One drawing in one state at one size, with its caption.
struct GalleryItem {
    QString caption;
    QSizeF size;
    std::function<void(GraphicsContext&, const QRectF& frame)> draw;
};

// Sections of items laid out in rows on a dark sheet, each drawing framed
// by a faint outline of the frame it was given.
struct GallerySection {
    QString title;
    std::vector<GalleryItem> items;
};

[[nodiscard]] QImage renderGallerySheet(const std::vector<GallerySection>& sections, qreal devicePixelRatio);

} // namespace kestrow
