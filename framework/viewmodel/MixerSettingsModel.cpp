/*
 * Translates between a mixer record and the values on the settings screen, and names the rows that
 * differ between two models. The four switches map to flags on state pages 2 and 3, and the
 * brightness passes through a byte, so a slider value can come back slightly changed. The firmware
 * versions go one way: they are read for display and not written back.
 */
#include "viewmodel/MixerSettingsModel.h"

#include "model/LevelConversion.h"

namespace kestrow {

namespace {

using Page2 = Mixer::State::Page2;
using Page3 = Mixer::State::Page3;

} // namespace

MixerSettingsModel MixerSettingsModel::from(const Mixer& mixer)
{
    MixerSettingsModel model;
    model.brightnessValue = toChannelValue(mixer.brightnessLevel);
    model.intercomEnabled = mixer.state.page2.contains(Page2::intercomFunctionEnabled);
    model.footswitchEnabled = mixer.state.page2.contains(Page2::footswitchFunctionEnabled);
    model.firmware = mixer.firmware;
    model.bootloaderFirmware = mixer.bootloaderFirmware;
    model.masterVolGroupSync = mixer.state.page3.contains(Page3::masterVolumeGroupSync);
    model.auxVolGroupSync = mixer.state.page3.contains(Page3::auxVolumeGroupSync);
    return model;
}

// Takes the mixer by value and returns it changed, so the caller's record stays as it was unless
// it is assigned.
Mixer MixerSettingsModel::appliedTo(Mixer mixer) const
{
    mixer.state.page2.setFlags(Page2::intercomFunctionEnabled, intercomEnabled);
    mixer.state.page2.setFlags(Page2::footswitchFunctionEnabled, footswitchEnabled);
    mixer.brightnessLevel = toByteValue(brightnessValue);
    mixer.state.page3.setFlags(Page3::masterVolumeGroupSync, masterVolGroupSync);
    mixer.state.page3.setFlags(Page3::auxVolumeGroupSync, auxVolGroupSync);
    return mixer;
}

MixerSettingsModel::Diff MixerSettingsModel::diffed(const MixerSettingsModel& other) const
{
    using Change = Diff::ModelChange;
    Diff diff;
    auto& list = diff.modelChange;
    // The else keeps the footswitch from being listed twice. If both switches differ, the list
    // gets intercomChanged and footswitchChanged once each; if only the footswitch differs, it
    // gets footswitchChanged alone.
    if (intercomEnabled != other.intercomEnabled) {
        list.push_back(Change::intercomChanged);
        list.push_back(Change::footswitchChanged);
    } else if (footswitchEnabled != other.footswitchEnabled) {
        list.push_back(Change::footswitchChanged);
    }
    // An exact comparison of floats: a raw slider value and the value read back from its byte can
    // count as different.
    if (brightnessValue != other.brightnessValue)
        list.push_back(Change::brightnessValueChanged);
    // These are optionals, so a version that becomes known, or is lost, counts as a change too.
    if (firmware != other.firmware)
        list.push_back(Change::firmwareChanged);
    if (bootloaderFirmware != other.bootloaderFirmware)
        list.push_back(Change::bootloaderFirmwareChanged);
    if (masterVolGroupSync != other.masterVolGroupSync)
        list.push_back(Change::masterVolGroupSyncChanged);
    if (auxVolGroupSync != other.auxVolGroupSync)
        list.push_back(Change::auxVolGroupSyncChanged);
    return diff;
}

} // namespace kestrow
