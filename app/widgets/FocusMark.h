#pragma once

#include <QRectF>

#include <optional>

namespace kestrow {

// How a control shows that it has the keys. A control without it is framed
// over its bounds, its corners of 4.
class FocusMark {
public:
    struct Frame {
        QRectF bounds;   // in the control's coordinates, inside them
        qreal radius = 4;
    };

    virtual ~FocusMark() = default;

    // Where the frame goes; none when the control draws its own mark, in its own shape.
    [[nodiscard]] virtual std::optional<Frame> focusFrame() const = 0;

protected:
    FocusMark() = default;
    FocusMark(const FocusMark&) = default;
    FocusMark& operator=(const FocusMark&) = default;
};

} // namespace kestrow
