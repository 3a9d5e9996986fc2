/*
 * Draws an image into the rectangle last laid out; contents() captures a copy, so later layouts
 * leave it unchanged.
 */
#include "layout/ImageDrawable.h"

#include <QPainter>

namespace kestrow {

std::vector<ImageDrawable::Content> ImageDrawable::contents() const
{
    const ImageDrawable copy = *this;
    return {[copy](QPainter& painter) { copy.draw(painter); }};
}

void ImageDrawable::draw(QPainter& painter) const
{
    painter.save();
    painter.drawImage(frame, image);
    painter.restore();
}

} // namespace kestrow
