#pragma once

#include "model/Mixer.h"

#include <vector>

namespace kestrow {

// The lockouts screen's view model: eleven switches, true meaning locked or
// write-protected, each mirroring one lockout bit of the mixer.
struct MixerLockoutsModel {
    struct Diff {
        enum class ModelChange {
            panButtonLockoutChanged, auxButtonLockoutChanged, presetButtonLockoutChanged,
            intercomButtonLockoutChanged, preset1WriteProtectChanged, preset2WriteProtectChanged,
            preset3WriteProtectChanged, preset4WriteProtectChanged, channelKnobLockoutChanged,
            masterKnobLockoutChanged, advancedFunctionsLockoutChanged,
        };
        std::vector<ModelChange> modelChange;   // in field order
        bool hasAnyChanges() const { return !modelChange.empty(); }
    };

    bool panButtonLockout = false;
    bool auxButtonLockout = false;
    bool presetButtonLockout = false;
    bool intercomButtonLockout = false;
    bool preset1WriteProtect = false;
    bool preset2WriteProtect = false;
    bool preset3WriteProtect = false;
    bool preset4WriteProtect = false;
    bool channelKnobLockout = false;
    bool masterKnobLockout = false;
    bool advancedFunctionsLockout = false;

    // The switches as the mixer's lockout bytes say.
    static MixerLockoutsModel from(const Mixer& mixer);
    // The eleven bits rewritten from the switches; every other bit stays.
    Mixer::Lockout appliedTo(Mixer::Lockout lockout) const;

    // One entry per field that differs, whichever model is the receiver.
    Diff diffed(const MixerLockoutsModel& other) const;

    friend bool operator==(const MixerLockoutsModel&, const MixerLockoutsModel&) = default;
};

} // namespace kestrow
