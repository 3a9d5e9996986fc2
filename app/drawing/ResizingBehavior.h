#pragma once

#include <QRectF>

#include <optional>

namespace kestrow {

// How a drawing's design canvas is fitted into the caller's frame.
enum class ResizingBehavior {
    Fit = 0,     // smaller axis ratio on both axes: all visible, aspect kept
    Fill = 1,    // larger axis ratio on both axes: frame covered, aspect kept
    Stretch = 2, // each axis its own ratio
    Center = 3,  // design size, centred
};

[[nodiscard]] std::optional<ResizingBehavior> resizingBehaviorFromRaw(int raw);

// The rectangle the canvas is drawn into: the canvas itself when the target is
// the canvas or the zero rectangle, otherwise the scaled canvas centred on the
// target. A behaviour outside the four known ones fits.
[[nodiscard]] QRectF resizedFrame(ResizingBehavior behavior, const QRectF& canvas, const QRectF& target);

} // namespace kestrow
