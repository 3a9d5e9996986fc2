#pragma once

#include <QVariant>

#include <cstdint>
#include <optional>
#include <set>

namespace kestrow {

class DeviceListModel;

// The device list's interaction state.
struct DeviceListState {
    class State {
    public:
        enum class Kind { selecting, viewing, reordering };

        static State selecting(std::set<std::uint16_t> selectedMixerIDs = {}) { return State(Kind::selecting, std::move(selectedMixerIDs)); }
        static State viewing() { return State(Kind::viewing, {}); }
        static State reordering() { return State(Kind::reordering, {}); }

        Kind kind() const { return kind_; }
        // The mixers chosen so far; empty unless selecting.
        const std::set<std::uint16_t>& selectedMixerIDs() const { return selected_; }
        std::set<std::uint16_t>& selectedMixerIDs() { return selected_; }

        // "viewing", "reordering", or the chosen ids as a list of numbers.
        QVariant plistRepresentation() const;
        // None for anything else, other texts included.
        static std::optional<State> fromPlistRepresentation(const QVariant& value);

        // A selection keeps only the ids of the model's connected mixers.
        void validateWithModel(const DeviceListModel& model);

        friend bool operator==(const State&, const State&) = default;

    private:
        State(Kind kind, std::set<std::uint16_t> selected) : kind_(kind), selected_(std::move(selected)) {}

        Kind kind_;
        std::set<std::uint16_t> selected_;
    };
};

} // namespace kestrow
