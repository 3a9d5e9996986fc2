/*
 * Lends out transparent images and takes them back. take() moves the smallest spare that fits out
 * of the thread's list or allocates a new one, callers report what they drew through markDirty(),
 * and the destructor clears that area and puts the image back. Drawing that was not reported would
 * still be there in a later layer.
 */
#include "LayerBufferPool.h"

#include <cstring>
#include <vector>

namespace kestrow {

namespace {

constexpr int kGranularity = 256; // round sizes up so buffers fit the next frame's layers too
constexpr size_t kMaximumSpare = 8;

// Per thread: drawings run on the thread that paints, and nothing is shared.
thread_local std::vector<std::unique_ptr<QImage>> t_spare;

// 300 becomes 512, while 256 stays 256.
int roundUp(int value) { return (value + kGranularity - 1) / kGranularity * kGranularity; }

} // namespace

LayerBuffer::LayerBuffer(std::unique_ptr<QImage> image)
    : image_(std::move(image))
{
}

LayerBuffer LayerBuffer::take(QSize size)
{
    size = size.expandedTo(QSize(1, 1));
    auto best = t_spare.end();
    for (auto it = t_spare.begin(); it != t_spare.end(); ++it) {
        const QSize s = (*it)->size();
        if (s.width() >= size.width() && s.height() >= size.height()
            && (best == t_spare.end() || s.width() * s.height() < (*best)->width() * (*best)->height()))
            best = it;
    }
    if (best != t_spare.end()) {
        std::unique_ptr<QImage> image = std::move(*best);
        t_spare.erase(best);
        return LayerBuffer(std::move(image));
    }
    auto image = std::make_unique<QImage>(roundUp(size.width()), roundUp(size.height()), QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    return LayerBuffer(std::move(image));
}

LayerBuffer::~LayerBuffer()
{
    // A moved-from buffer has no image left to return.
    if (!image_)
        return;
    // Clipping to the image keeps the memset inside its rows; if nothing was marked, the rectangle
    // is empty and no row is written.
    const QRect dirty = dirty_ & image_->rect();
    for (int y = dirty.top(); y <= dirty.bottom() && !dirty.isEmpty(); ++y)
        std::memset(image_->scanLine(y) + dirty.left() * 4, 0, static_cast<size_t>(dirty.width()) * 4);
    if (t_spare.size() < kMaximumSpare)
        t_spare.push_back(std::move(image_));
}

void LayerBuffer::markDirty(const QRect& rect) { dirty_ |= rect; }

} // namespace kestrow
