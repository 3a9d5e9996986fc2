#pragma once

#include <QPointF>

namespace kestrow {

// How a pointer, the wheel and the keys move a knob on the level-byte scale
// (0-255). Pure arithmetic, so the cells stay thin.
namespace KnobTurn {

constexpr int minimumByte = 0;
constexpr int maximumByte = 255;
// PageUp and PageDown move a sixteenth of the range.
constexpr int pageStep = 16;

// A drag step: `movement` is the pointer's travel since the previous event,
// in widget pixels (y down). Up and right turn up, one byte per pixel; the
// larger axis counts and a tie goes to the vertical one. The sum is clamped
// to the byte range and truncated, so half a pixel up changes nothing and
// half a pixel down lowers the byte by one.
int draggedByte(int startByte, QPointF movement);

// Whole byte steps of a wheel: each notch (120 eighths of a degree) moves
// `bytesPerNotch`; what is left of a partial notch is kept for the next event.
class WheelSteps {
public:
    explicit WheelSteps(int bytesPerNotch) : bytesPerNotch_(bytesPerNotch) {}

    // The whole bytes `angleDelta` (eighths of a degree, positive away from
    // the user) adds up to with what was left before.
    int take(int angleDelta);
    void reset() { remainder_ = 0; }

private:
    int bytesPerNotch_;
    int remainder_ = 0;   // in eighths of a degree times bytesPerNotch
};

// The byte a key takes the knob to; none for a key that does not turn knobs.
// Qt key codes, so this stays free of widgets.
struct KeyStep {
    bool turns = false;
    int byte = 0;
};
KeyStep keyStep(int startByte, int qtKey);

constexpr int clampByte(int byte)
{
    return byte < minimumByte ? minimumByte : (byte > maximumByte ? maximumByte : byte);
}

} // namespace KnobTurn

} // namespace kestrow
