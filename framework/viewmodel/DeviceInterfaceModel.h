#pragma once

#include "model/Mixer.h"

#include <optional>
#include <variant>
#include <vector>

namespace kestrow {

// The view model of the control surface: the one mixer it mirrors.
struct DeviceInterfaceModel {
    struct Diff {
        // One named change of the surface. Three cases carry a number: a
        // preset 1-4 or a knob index 0-15.
        struct ModelChange {
            enum class Kind {
                preset, channelKnob, source, id, name, volume, masterVolume, pan, link, solo, signalMode,   // "signals" is taken by Qt
                intercomIncoming, intercomOutgoing, aux, logo, noPreset, intercomEnable, dirtyPreset, cardMixer,
                width, submixEdit, lockouts, auxLevel, intercomLevel, masterKnobLevel,
            };
            Kind kind;
            int value = 0;   // preset(n), channelKnob(i), source(i); 0 for the others

            static ModelChange preset(int number) { return {Kind::preset, number}; }
            static ModelChange channelKnob(int index) { return {Kind::channelKnob, index}; }
            static ModelChange source(int index) { return {Kind::source, index}; }
            // A case without a payload.
            constexpr ModelChange(Kind changeKind, int payload = 0) : kind(changeKind), value(payload) {}

            friend bool operator==(const ModelChange&, const ModelChange&) = default;
        };

        std::vector<ModelChange> modelChange;   // in the order they are applied

        bool hasAnyChanges() const { return !modelChange.empty(); }
    };

    std::optional<Mixer> mixer;

    // Called on the earlier model with the later one: the surface's changes,
    // identity first, then the whole mode state when any status page moved,
    // the lockouts, the master levels and the knobs in index order.
    Diff diffed(const DeviceInterfaceModel& later) const;
};

} // namespace kestrow
