#pragma once

#include <QImage>
#include <QRect>

#include <memory>

namespace kestrow {

// Transparent ARGB images for transparency layers, reused from frame to frame
// on the same thread: a layer may cover a whole window, and allocating and
// clearing that much for every knob would cost more than the drawing.
// A buffer comes out fully transparent; whoever returns it clears what it
// drew (the dirty rectangle) first.
class LayerBuffer {
public:
    // At least `size` pixels; possibly larger.
    static LayerBuffer take(QSize size);
    ~LayerBuffer();
    LayerBuffer(LayerBuffer&&) noexcept = default;
    LayerBuffer& operator=(LayerBuffer&&) noexcept = default;

    [[nodiscard]] QImage& image() { return *image_; }
    [[nodiscard]] const QImage& image() const { return *image_; }
    // Grows the part that has been drawn into, in the buffer's pixels.
    void markDirty(const QRect& rect);
    [[nodiscard]] QRect dirty() const { return dirty_; }

private:
    explicit LayerBuffer(std::unique_ptr<QImage> image);

    std::unique_ptr<QImage> image_;
    QRect dirty_;
};

} // namespace kestrow
