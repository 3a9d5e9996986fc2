#pragma once

#include "coordinator/DeviceInterfaceControllerDelegate.h"
#include "viewmodel/ContinuousChange.h"
#include "viewmodel/DeviceInterfaceModel.h"
#include "viewmodel/ScreenCells.h"
#include "viewmodel/ScreenLifeline.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrow {

class Coordinator;

// The contract of the control surface, the screen that mirrors one mixer.
// The screen supplies its cells and two callbacks; the contract follows the
// coordinator's mixer, submix and input-channel announcements on the GUI
// thread, keeps the view model, diffs it and sets the visible cells.
class DeviceInterfaceScreenContract {
public:
    explicit DeviceInterfaceScreenContract(Coordinator& coordinator);
    virtual ~DeviceInterfaceScreenContract();

    DeviceInterfaceScreenContract(const DeviceInterfaceScreenContract&) = delete;
    DeviceInterfaceScreenContract& operator=(const DeviceInterfaceScreenContract&) = delete;

    // The receiver of the screen's intents; the coordinator unless the screen sets another.
    DeviceInterfaceControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(DeviceInterfaceControllerDelegate* delegate) { delegate_ = delegate; }

    const DeviceInterfaceModel& model() const { return model_; }
    const std::optional<Mixer>& mixer() const { return model_.mixer; }
    // Every change of the shown mixer is diffed and applied.
    void setMixer(std::optional<Mixer> mixer);
    void updateModel(const Mixer& mixer) { setMixer(mixer); }

    // Changes the model at once; the diff against the model before is applied
    // on a later turn of the GUI thread, also when it is empty.
    void withValues(const std::function<void(DeviceInterfaceModel&)>& body);

    // Sets the cells from the diff, reading the mixer shown when it runs.
    virtual void modelDidChange(const DeviceInterfaceModel::Diff& diff);

    // Brings the partner knob of a stereo pair into line with `knobIndex`;
    // the screen calls it after reporting a user's turn of that knob.
    void adjustAdjacentKnob(int knobIndex);

    // The user turned a knob of the shown mixer: the delegate hears it (a turn
    // made outside a drag as final, so its packet is not repeated), and a
    // channel knob's stereo partner follows.
    void channelKnobTurned(const Mixer::Controls::ChannelKnob& knob, int index, ContinuousChange change);
    void masterKnobTurned(const Mixer::Controls::MasterKnob& knob, ContinuousChange change);

    void startObserving();
    void stopObserving();

    // The announcements' defaults: reload the shown mixer from the session,
    // retitle the knobs that play a changed submix or input channel.
    virtual void handleMixerUpdated(std::uint16_t id);
    virtual void handleSubmixUpdated(int slotID);
    virtual void handleInputChannelUpdated(int channelNumber);

    // True once a change of the diff being applied has turned animations off:
    // the mode changes and the first diff of a mixer are shown without animation.
    bool animationsDisabled() const { return animationsDisabled_; }

    // The screen's cells while on screen; none otherwise and for an index outside 0-15.
    virtual ChannelKnobCellContract* channelKnobCell(int index) = 0;
    virtual ChannelLabelProtocol* channelLabelView(int index) = 0;
    virtual MasterKnobCellContract* masterKnobCell() = 0;
    virtual MasterLabelProtocol* masterLabelView() = 0;
    virtual ButtonCellContract* panButtonCell() = 0;
    virtual ButtonCellContract* auxButtonCell() = 0;
    virtual PresetLightsCellContract* presetLightsCell() = 0;
    virtual ButtonCellContract* intercomButtonCell() = 0;
    // The shown mixer has a new name.
    virtual void mixerNameDidChange() = 0;
    // Called once after each applied diff.
    virtual void modelChangesApplied() = 0;

protected:
    Coordinator& coordinator() const { return coordinator_; }
    // Titles every channel label from the mixer, as when the screen is first
    // set up for it: a channel without a source gets no title. A diff names
    // only the channels whose source changed, so a mixer shown after another
    // needs this to shed the last one's titles.
    void showChannelTitles(const Mixer& mixer);

private:
    using Change = DeviceInterfaceModel::Diff::ModelChange;

    void apply(const Change& change, const Mixer& mixer);
    void showKnobs(const Mixer& mixer, ChannelKnobControl control);
    void showPan(const Mixer& mixer);
    void showMaster(MasterKnobControl control, float level);
    void setButton(ButtonCellContract* cell, MixerButton::ButtonType type, bool pressed);
    void setMasterLevel(MasterKnobControl control, float level);
    void setKnobLevel(int index, const Mixer& mixer);
    void showSource(int index, const Mixer& mixer);
    // Width is only usable on a stereo input channel; any other knob with a source is.
    bool knobIsActive(const MixerChannel& channel, ChannelKnobControl control) const;
    bool isStereoPairedWithAdjacentKnob(int knobIndex) const;

    Coordinator& coordinator_;
    DeviceInterfaceControllerDelegate* delegate_;
    DeviceInterfaceModel model_;
    bool animationsDisabled_ = false;
    ObserverRegistration observers_;
    ScreenLifeline lifeline_;
};

} // namespace kestrow
