#pragma once

#include <QRect>
#include <QSize>

namespace kestrow {

// Where a pop-up that may point any way goes beside what opened it, all in
// one coordinate space: right of the opener, else left, below or above, on
// the first side that holds it whole, centred on the opener along that side
// and kept inside `room`. Where no side holds it whole it takes the side with
// the most room, still inside `room` as far as it fits.
struct PopUpPlacement {
    enum class Side { right, left, below, above };

    QRect frame;
    Side side;

    // The space left between the opener and the pop-up.
    static constexpr int gap = 4;

    static PopUpPlacement beside(const QRect& opener, const QSize& size, const QRect& room);
};

} // namespace kestrow
