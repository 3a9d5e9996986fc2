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

class KestrowAppDelegate;

// The contract of the control surface, the screen that mirrors one mixer.
// The screen supplies its cells and two callbacks; the contract follows the
// coordinator's mixer, submix and input-channel announcements on the GUI
// thread, keeps the view model, diffs it and sets the visible cells.
class DeviceInterfaceControllerProtocol {
public:
    explicit DeviceInterfaceControllerProtocol(KestrowAppDelegate& coordinator);
    virtual ~DeviceInterfaceControllerProtocol();

    DeviceInterfaceControllerProtocol(const DeviceInterfaceControllerProtocol&) = delete;
    DeviceInterfaceControllerProtocol& operator=(const DeviceInterfaceControllerProtocol&) = delete;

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
    virtual ChannelKnobCollectionViewCellProtocol* channelKnobCell(int index) = 0;
    virtual ChannelLabelProtocol* channelLabelView(int index) = 0;
    virtual MasterKnobCollectionViewCellProtocol* masterKnobCell() = 0;
    virtual MasterLabelProtocol* masterLabelView() = 0;
    virtual ButtonCollectionViewCellProtocol* panButtonCell() = 0;
    virtual ButtonCollectionViewCellProtocol* auxButtonCell() = 0;
    virtual PresetLightsCollectionViewCellProtocol* presetLightsCell() = 0;
    virtual ButtonCollectionViewCellProtocol* intercomButtonCell() = 0;
    // The shown mixer has a new name.
    virtual void mixerNameDidChange() = 0;
    // Called once after each applied diff.
    virtual void modelChangesApplied() = 0;

protected:
    KestrowAppDelegate& coordinator() const { return coordinator_; }

private:
    using Change = DeviceInterfaceModel::Diff::ModelChange;

    void apply(const Change& change, const Mixer& mixer);
    void showKnobs(const Mixer& mixer, ChannelKnobControl control);
    void showPan(const Mixer& mixer);
    void showMaster(MasterKnobControl control, float level);
    void setButton(ButtonCollectionViewCellProtocol* cell, MixerButton::ButtonType type, bool pressed);
    void setMasterLevel(MasterKnobControl control, float level);
    void setKnobLevel(int index, const Mixer& mixer);
    void showSource(int index, const Mixer& mixer);
    // Width is only usable on a stereo input channel; any other knob with a source is.
    bool knobIsActive(const MixerChannel& channel, ChannelKnobControl control) const;
    bool isStereoPairedWithAdjacentKnob(int knobIndex) const;

    KestrowAppDelegate& coordinator_;
    DeviceInterfaceControllerDelegate* delegate_;
    DeviceInterfaceModel model_;
    bool animationsDisabled_ = false;
    ObserverRegistration observers_;
    ScreenLifeline lifeline_;
};

} // namespace kestrow
