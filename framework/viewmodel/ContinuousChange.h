#pragma once

namespace kestrow {

// How a continuous control (a knob, a slider) reported a value: a step of a
// drag, the drag's end, or a step of its own (a key, the wheel, a page step),
// which no end follows.
enum class ContinuousChange { dragStep, dragEnd, singleStep };

// A final value stops the coordinator's repeating of the control's packet.
constexpr bool isFinal(ContinuousChange change)
{
    return change != ContinuousChange::dragStep;
}

} // namespace kestrow
