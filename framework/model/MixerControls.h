#pragma once

#include "model/KnobControl.h"
#include "model/MixerChannel.h"

#include <utility>

namespace kestrow {

// One of the four buttons of a mixer's surface.
struct MixerButton {
    enum class ButtonType { pan, aux, preset, intercom };
    enum class State { pressed, notPressed };

    ButtonType buttonType;
    State state = State::notPressed;

    constexpr explicit MixerButton(ButtonType type, State buttonState = State::notPressed)
        : buttonType(type), state(buttonState) {}

    constexpr bool boolValue() const { return state == State::pressed; }

    friend constexpr bool operator==(const MixerButton&, const MixerButton&) = default;
};

// One channel knob: the mix channel it stands for, the position it shows and
// what it adjusts. The channel is fixed when the knob is built, since it points
// at the source of the mix; a knob on another channel is a new knob.
class MixerChannelKnob {
public:
    using ChannelKnobControl = kestrow::ChannelKnobControl;

    explicit MixerChannelKnob(MixerChannel channel = MixerChannel(), float knobLevel = 0.0f,
                              ChannelKnobControl knobControl = ChannelKnobControl::volume)
        : level(knobLevel), control(knobControl), channel_(std::move(channel)) {}

    const MixerChannel& channel() const { return channel_; }

    float level;                  // 0-1: the volume, pan or width level, as `control` says
    ChannelKnobControl control;

    // Channel, then level (a level that is not a number equals nothing), then control.
    friend bool operator==(const MixerChannelKnob& a, const MixerChannelKnob& b)
    {
        return a.channel_ == b.channel_ && a.level == b.level && a.control == b.control;
    }

private:
    MixerChannel channel_;
};

// The master knob: the position it shows and which volume it adjusts.
struct MixerMasterKnob {
    using MasterKnobControl = kestrow::MasterKnobControl;

    float level = 0.0f;
    MasterKnobControl control = MasterKnobControl::masterVolume;

    friend constexpr bool operator==(const MixerMasterKnob&, const MixerMasterKnob&) = default;
};

// The value types of a mixer's front-panel surface.
struct MixerControls {
    using Button = MixerButton;
    using ChannelKnob = MixerChannelKnob;
    using MasterKnob = MixerMasterKnob;
};

} // namespace kestrow
