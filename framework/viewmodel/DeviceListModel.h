#pragma once

#include "model/Hub.h"
#include "model/Mixer.h"
#include "viewmodel/SectionedValues.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestrow {

// The device list's value model: the four hub slots of the chain and every
// mixer the list knows, arranged into one section per group of connected
// mixers and a last section of the disconnected ones.
class DeviceListModel {
public:
    using SectionKey = std::int64_t;
    using Sections = SectionedValues<SectionKey, Mixer>;

    // The disconnected section's own key: far below any group a mixer can be
    // in (decoding refuses the others), so no group section shares it.
    static constexpr SectionKey disconnectedSectionKey = std::numeric_limits<SectionKey>::min();
    static constexpr int hubSlotCount = 4;
    // A hub that is not in the chain.
    static constexpr int noChainPosition = 255;

    struct Diff {
        struct ModelChange {
            enum class Kind { listChange, updated, hubCommunicationChange };
            Kind kind;
            bool fromEmpty = false;                       // listChange
            std::vector<std::pair<Mixer, bool>> updated;  // updated: new mixer, its state changed
            bool hasConnectedHub = false;                 // hubCommunicationChange

            static ModelChange listChange(bool fromEmpty) { return {Kind::listChange, fromEmpty, {}, false}; }
            static ModelChange hubCommunicationChange(bool connected) { return {Kind::hubCommunicationChange, false, {}, connected}; }
        };

        std::vector<ModelChange> modelChange;
        bool hasAnyChanges() const { return !modelChange.empty(); }
    };

    // Four disconnected default hubs at positions 0-3, and the given mixers in
    // their order.
    explicit DeviceListModel(const std::vector<Mixer>& mixers = {});

    const std::array<Hub, hubSlotCount>& hub() const { return hubs_; }
    // In the list's own order: it survives copies and in-place replacement.
    const std::vector<Mixer>& mixers() const { return mixers_; }
    std::vector<Mixer> connectedMixers() const;
    std::vector<Mixer> disconnectedMixers() const;
    // The distinct groups of the connected mixers, ascending.
    std::vector<std::int64_t> groups() const;
    int totalNumOfInputChannels() const;

    const Mixer* operator[](const Mixer& mixer) const;
    std::optional<Hub> hub(std::int64_t containingChannelNumber) const;

    // Adds the mixer, or replaces the one with its id in its place.
    void insert(const Mixer& mixer);
    // Slots 0-3 take the hub whole; 255 (outside the chain) changes nothing.
    void insert(const Hub& hub, int at);
    // A connected mixer stays as disconnected; a disconnected one goes.
    void remove(const Mixer& mixer);
    // The hub's slot goes disconnected; a position outside the chain changes nothing.
    void remove(const Hub& hub);

    Sections tableLayout() const;

    // Whether a row shows something else: liveness, model, group and the
    // derived controls are not shown in a row.
    static bool rowChanged(const Mixer& before, const Mixer& after);

    // Called on the model before a change with the model after it.
    Diff diffed(const DeviceListModel& later) const;

    // Replaces mixers the model holds, each in its place, when none of them
    // changes section (connection and group kept), and gives the diff that
    // diffed() gives for that change; none, and the model as it was,
    // otherwise. Costs the mixers given, not the list: what a burst of
    // level reports takes.
    std::optional<Diff> replaceInPlace(const std::vector<Mixer>& mixers);
    // insert(hub, at) for each hub at its chain position, with the diff that
    // diffed() gives for that change.
    Diff insertHubs(const std::vector<Hub>& hubs);

    // The same mixers (by id) connected and disconnected in the same order, in
    // the same groups.
    friend bool operator==(const DeviceListModel& a, const DeviceListModel& b);

private:
    // The sections with one `makeRow(mixer)` per row.
    template <typename Row, typename MakeRow>
    SectionedValues<SectionKey, Row> arrange(MakeRow makeRow) const;

    std::array<Hub, hubSlotCount> hubs_;
    std::vector<Mixer> mixers_;
    std::unordered_map<std::uint16_t, std::size_t> placeOf_;   // id -> index in mixers_
};

} // namespace kestrow
