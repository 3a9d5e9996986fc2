/*
 * Test doubles for the view contracts: the overrides store what they are given in public fields,
 * so a test can drive a model and then read what a screen would have shown. Setters keep just the
 * latest value, while change notifications are appended to vectors in order of arrival.
 * RecordingSurface owns its cells by value and hands out plain pointers to them, which hold as
 * long as the surface itself lives. Nothing here locks, so the calls and the test's reads must not
 * overlap on different threads.
 */
#pragma once

#include "viewmodel/PeerRoleViewContract.h"
#include "viewmodel/DeviceInterfaceScreenContract.h"
#include "viewmodel/DeviceListScreenContract.h"
#include "viewmodel/HubInfoControllerProtocol.h"
#include "viewmodel/InputChannelsTableControllerProtocol.h"
#include "viewmodel/MixerLockoutsControllerProtocol.h"
#include "viewmodel/MixerSettingsControllerProtocol.h"

#include <array>
#include <vector>

namespace kestrow::test {

// Screens without widgets: plain objects that keep what the contracts set.

struct RecordedKnob final : ChannelKnobCellContract {
    std::optional<MixerControls::ChannelKnob> value;
    bool active = false;
    std::optional<MixerControls::ChannelKnob> knob() const override { return value; }
    void setKnob(std::optional<MixerControls::ChannelKnob> knob) override { value = std::move(knob); }
    bool isActive() const override { return active; }
    void setActive(bool isActive) override { active = isActive; }
};

struct RecordedLabel final : ChannelLabelProtocol {
    // Empty until a title is set and again once it is taken away, which stays distinct from a
    // title set to an empty string.
    std::optional<QString> title;
    void setTitle(std::optional<QString> text) override { title = std::move(text); }
    // The number is dropped, so a test can check only the title of a label.
    void setNumber(std::optional<int>) override {}
};

// One object plays both the master knob and its label; RecordingSurface returns the same member
// through either contract.
struct RecordedMaster final : MasterKnobCellContract, MasterLabelProtocol {
    std::optional<MixerControls::MasterKnob> value;
    std::optional<MasterKnobControl> label;
    std::optional<MixerControls::MasterKnob> knob() const override { return value; }
    void setKnob(std::optional<MixerControls::MasterKnob> knob) override { value = knob; }
    void setMasterLabel(MasterKnobControl control) override { label = control; }
};

struct RecordedButton final : ButtonCellContract {
    std::optional<MixerControls::Button> value;
    std::optional<MixerControls::Button> button() const override { return value; }
    void setButton(std::optional<MixerControls::Button> button) override { value = button; }
    // False both when no button is set and when the set one is off; read `value` to tell the two
    // apart.
    bool pressed() const { return value && value->boolValue(); }
};

struct RecordedLights final : PresetLightsCellContract {
    // Starts at 0, so a call with 0 can't be told from no call at all.
    int preset = 0;
    bool dirty = false;
    void setPresetNumber(int number) override { preset = number; }
    void setDirty(bool isDirty) override { dirty = isDirty; }
};

class RecordingSurface : public DeviceInterfaceScreenContract {
public:
    using DeviceInterfaceScreenContract::DeviceInterfaceScreenContract;

    void modelDidChange(const DeviceInterfaceModel::Diff& diff) override
    {
        // Empty diffs are not recorded, but the base class below still gets them. Recording comes
        // first, so `diffs` already holds the change if the base class calls back into this
        // object.
        if (diff.hasAnyChanges())
            diffs.push_back(diff.modelChange);
        DeviceInterfaceScreenContract::modelDidChange(diff);
    }
    ChannelKnobCellContract* channelKnobCell(int index) override
    {
        // Valid indexes are 0 to 15; -1 and 16 give null. The range check runs before the cast,
        // which would turn a negative index into a huge one.
        return index >= 0 && index < 16 ? &knobs[std::size_t(index)] : nullptr;
    }
    ChannelLabelProtocol* channelLabelView(int index) override
    {
        return index >= 0 && index < 16 ? &labels[std::size_t(index)] : nullptr;
    }
    MasterKnobCellContract* masterKnobCell() override { return &master; }
    MasterLabelProtocol* masterLabelView() override { return &master; }
    ButtonCellContract* panButtonCell() override { return &pan; }
    ButtonCellContract* auxButtonCell() override { return &aux; }
    PresetLightsCellContract* presetLightsCell() override { return &lights; }
    ButtonCellContract* intercomButtonCell() override { return &intercom; }
    void mixerNameDidChange() override { ++nameChanges; }
    // Adds one entry for each call, holding whether animations were off at that moment; the size
    // of the vector is the number of calls.
    void modelChangesApplied() override { appliedWithoutAnimation.push_back(animationsDisabled()); }

    std::array<RecordedKnob, 16> knobs;
    std::array<RecordedLabel, 16> labels;
    RecordedMaster master;
    RecordedButton pan, aux, intercom;
    RecordedLights lights;
    int nameChanges = 0;
    std::vector<std::vector<DeviceInterfaceModel::Diff::ModelChange>> diffs;
    std::vector<bool> appliedWithoutAnimation;
};

class RecordingDeviceList : public DeviceListScreenContract {
public:
    explicit RecordingDeviceList(Coordinator& coordinator) : DeviceListScreenContract(coordinator)
    {
        // The callback captures `this`, so the list must stay at its address while the calculator
        // can still call it. The members are already constructed when this body runs, so
        // tableBatches is ready for a batch.
        tableDiffCalculator() = makeTable([this](const SectionedDiff& diff) { tableBatches.push_back(diff); });
    }
    void modelDidChange(const DeviceListModel::Diff& diff) override
    {
        // Empty diffs are kept here, unlike in RecordingSurface, so the size of `diffs` counts the
        // calls.
        diffs.push_back(diff);
        // The calculator gets the model's whole current layout and not this diff, so tableBatches
        // shows the row changes it works out by itself.
        tableDiffCalculator()->setSectionedValues(model().tableLayout());
    }
    void stateDidChange(bool changed) override { stateChanges.push_back(changed); }

    // What `flag` means depends on `kind`: it is compared with fromEmpty for listChange and with
    // hasConnectedHub for hubCommunicationChange, and ignored for other kinds. A listChange with
    // fromEmpty false thus matches only when `flag` is false. The search covers all diffs recorded
    // so far, so clear `diffs` first to ask about a later step alone.
    bool sawChange(DeviceListModel::Diff::ModelChange::Kind kind, bool flag) const
    {
        for (const auto& diff : diffs) {
            for (const auto& change : diff.modelChange) {
                if (change.kind == kind && (kind == DeviceListModel::Diff::ModelChange::Kind::listChange
                                                ? change.fromEmpty == flag
                                                : kind != DeviceListModel::Diff::ModelChange::Kind::hubCommunicationChange
                                                      || change.hasConnectedHub == flag))
                    return true;
            }
        }
        return false;
    }

    std::vector<DeviceListModel::Diff> diffs;
    std::vector<bool> stateChanges;
    std::vector<SectionedDiff> tableBatches;
};

class RecordingLockouts final : public MixerLockoutsControllerProtocol {
public:
    using MixerLockoutsControllerProtocol::MixerLockoutsControllerProtocol;
    // A diff without changes is kept as an empty vector, so each call leaves one entry.
    void modelDidChange(const MixerLockoutsModel::Diff& diff) override { diffs.push_back(diff.modelChange); }
    std::vector<std::vector<MixerLockoutsModel::Diff::ModelChange>> diffs;
};

class RecordingSettings final : public MixerSettingsControllerProtocol {
public:
    using MixerSettingsControllerProtocol::MixerSettingsControllerProtocol;
    void modelDidChange(const MixerSettingsModel::Diff& diff) override { diffs.push_back(diff.modelChange); }
    std::vector<std::vector<MixerSettingsModel::Diff::ModelChange>> diffs;
};

class RecordingHubScreen final : public HubInfoControllerProtocol {
public:
    using HubInfoControllerProtocol::HubInfoControllerProtocol;
    void modelDidChange(const Hub::Diff& diff, int slot) override { calls.push_back({slot, diff.hasAnyChanges()}); }
    std::vector<std::pair<int, bool>> calls;   // slot, had changes
};

class RecordingChannelTable final : public InputChannelsTableControllerProtocol {
public:
    using InputChannelsTableControllerProtocol::InputChannelsTableControllerProtocol;
    // Repeats are kept, so a test can notice a channel that is redrawn more than once.
    void inputChannelChanged(int channelNumber) override { redrawn.push_back(channelNumber); }
    std::vector<int> redrawn;
};

class RecordingRoleView final : public PeerRoleViewContract {
public:
    using PeerRoleViewContract::PeerRoleViewContract;
    void peerRoleChanged(const PeerRole& state) override { roles.push_back(state); }
    std::vector<PeerRole> roles;
};

} // namespace kestrow::test
