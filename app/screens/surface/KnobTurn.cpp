/*
 * Turns drag travel, wheel angles and key codes into moves on the knob's byte scale. Drags and
 * keys start from the byte the caller passes and return a clamped byte; the wheel returns an
 * unclamped count of steps and carries its remainder between events.
 */
#include "screens/surface/KnobTurn.h"

#include <qnamespace.h>

#include <algorithm>
#include <cmath>

namespace kestrow::KnobTurn {

namespace {

constexpr int eighthsPerNotch = 120;

} // namespace

int draggedByte(int startByte, QPointF movement)
{
    const double dx = movement.x();
    const double dy = -movement.y();
    double level = startByte + (std::abs(dy) < std::abs(dx) ? dx : dy);
    level = std::clamp(level, double(minimumByte), double(maximumByte));
    return static_cast<int>(std::trunc(level));
}

int WheelSteps::take(int angleDelta)
{
    // With 4 bytes per notch, three deltas of 40 give 160, 200 and 240, so 1, 1 and 2 bytes with
    // 40, 80 and 0 left.
    remainder_ += angleDelta * bytesPerNotch_;
    const int whole = remainder_ / eighthsPerNotch;   // toward zero, so a reversal never jumps
    remainder_ -= whole * eighthsPerNotch;
    return whole;
}

// At 255, Key_Up still gives {true, 255}: the key counts as turning though the byte stays put.
KeyStep keyStep(int startByte, int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        return {true, clampByte(startByte + 1)};
    case Qt::Key_Down:
    case Qt::Key_Left:
        return {true, clampByte(startByte - 1)};
    case Qt::Key_PageUp:
        return {true, clampByte(startByte + pageStep)};
    case Qt::Key_PageDown:
        return {true, clampByte(startByte - pageStep)};
    case Qt::Key_Home:
        return {true, minimumByte};
    case Qt::Key_End:
        return {true, maximumByte};
    default:
        return {};
    }
}

} // namespace kestrow::KnobTurn
