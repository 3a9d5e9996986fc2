#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>

namespace kestrow {

// Draws the part `source` of an image with its pixel (0, 0) at `origin`, in
// bands short enough that the painter blends them on this thread: a blend of
// many rows, or of fewer rows cut by a clip of several rectangles, wakes a
// pool of threads, which costs more than it saves for the small images
// drawings are made of, and on a busy machine makes the frame wait for them.
// Where the painter scales or turns the image on its device, in one piece:
// each band would be sampled apart.
void drawImageInBands(QPainter& painter, QPoint origin, const QImage& image, const QRect& source);

// Draws `pixels`, made `ratio` times the size they stand for, with their
// corner at the painter's origin: where that lands on a device pixel at the
// same ratio, pixel for pixel and in bands, else scaled down in one piece.
void drawDeviceImageInBands(QPainter& painter, const QImage& pixels, qreal ratio);

} // namespace kestrow
