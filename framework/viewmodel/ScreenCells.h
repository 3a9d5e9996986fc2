#pragma once

#include "model/MixerControls.h"

#include <QString>

#include <optional>

namespace kestrow {

// The cells and labels of the control surface, as the library sets them.
// The screen implements them with its widgets; a cell that is not on screen
// is simply not handed out.

class ChannelKnobCellContract {
public:
    virtual ~ChannelKnobCellContract() = default;
    virtual std::optional<MixerControls::ChannelKnob> knob() const = 0;
    virtual void setKnob(std::optional<MixerControls::ChannelKnob> knob) = 0;
    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;
};

class MasterKnobCellContract {
public:
    virtual ~MasterKnobCellContract() = default;
    virtual std::optional<MixerControls::MasterKnob> knob() const = 0;
    virtual void setKnob(std::optional<MixerControls::MasterKnob> knob) = 0;
};

class ButtonCellContract {
public:
    virtual ~ButtonCellContract() = default;
    virtual std::optional<MixerControls::Button> button() const = 0;
    virtual void setButton(std::optional<MixerControls::Button> button) = 0;
};

class ChannelLabelProtocol {
public:
    virtual ~ChannelLabelProtocol() = default;
    // The slot name of the knob's source.
    virtual void setTitle(std::optional<QString> title) = 0;
    // The knob number 1-16; the screen sets it, the library never does.
    virtual void setNumber(std::optional<int> number) = 0;
};

class MasterLabelProtocol {
public:
    virtual ~MasterLabelProtocol() = default;
    virtual void setMasterLabel(MixerControls::MasterKnob::MasterKnobControl control) = 0;
};

class PresetLightsCellContract {
public:
    virtual ~PresetLightsCellContract() = default;
    // 1-4 lights that preset; any other number (the library sets -1) none.
    virtual void setPresetNumber(int preset) = 0;
    // The lit preset blinks as modified.
    virtual void setDirty(bool dirty) = 0;
};

} // namespace kestrow
