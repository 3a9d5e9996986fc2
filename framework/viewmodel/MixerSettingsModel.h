#pragma once

#include "model/Mixer.h"

#include <optional>
#include <vector>

namespace kestrow {

// The mixer settings screen's view model: the intercom and footswitch
// functions, the LED brightness, the firmware versions shown, and the master
// and aux volume group syncs.
struct MixerSettingsModel {
    struct Diff {
        enum class ModelChange {
            intercomChanged, footswitchChanged, brightnessValueChanged, firmwareChanged,
            bootloaderFirmwareChanged, masterVolGroupSyncChanged, auxVolGroupSyncChanged,
        };
        std::vector<ModelChange> modelChange;
        bool hasAnyChanges() const { return !modelChange.empty(); }
    };

    bool intercomEnabled = false;
    bool footswitchEnabled = false;
    float brightnessValue = 0.0f;            // 0-1
    std::optional<Firmware> firmware{};
    std::optional<Firmware> bootloaderFirmware{};
    bool masterVolGroupSync = false;
    bool auxVolGroupSync = false;

    static MixerSettingsModel from(const Mixer& mixer);
    // The switches and the brightness byte written into a copy of `mixer`;
    // the page marker bits, other flags and the firmware stay.
    Mixer appliedTo(Mixer mixer) const;

    // The intercom switch also names the footswitch, whose row sits under it.
    Diff diffed(const MixerSettingsModel& other) const;

    friend bool operator==(const MixerSettingsModel&, const MixerSettingsModel&) = default;
};

} // namespace kestrow
