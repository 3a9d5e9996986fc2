#pragma once

#include "model/PeerRole.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

// What the peer link tells the hardware link; the network controller adopts it.
// Calls may come from any of the peer link's threads.
class PeerLinkDelegate {
public:
    virtual ~PeerLinkDelegate() = default;

    // Every setting of this copy's role, also to the role it already had.
    virtual void changedState(PeerRole state) = 0;
    // The mixer each copy of the application has open, one entry per copy
    // (none for a copy without an open mixer), this copy's own included.
    virtual void updatedAppDevices(const std::vector<std::optional<std::uint16_t>>& controlledMixerIDs) = 0;
    // The mixer this copy has open, as the other copies are told.
    virtual std::optional<std::uint16_t> selectedMixerID() const = 0;
};

} // namespace kestrow
