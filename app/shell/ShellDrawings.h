#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <functional>

namespace kestrow {

// The drawings the shell paints, handed in by whoever holds the drawing kit.
// An empty drawing paints nothing.
struct ShellDrawings {
    using JackLogoDrawing = std::function<void(QPainter&, const QRectF& frame, const QColor& color)>;
    using WifiUnreachableIconDrawing
        = std::function<void(QPainter&, const QRectF& frame, double unreachableOpacity, const QColor& markHalo)>;
    using CheckmarkDrawing = std::function<void(QPainter&, const QRectF& frame)>;

    // The launch logo in one colour, fitted into the frame.
    JackLogoDrawing jackLogo{};
    // The network symbol with its unreachable marks at the given strength
    // (0-1), outlined in `markHalo` (an invalid colour: not outlined).
    WifiUnreachableIconDrawing wifiUnreachableIcon{};
    // The confirmation tick.
    CheckmarkDrawing checkmark{};
};

} // namespace kestrow
