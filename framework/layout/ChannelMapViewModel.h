#pragma once

#include "model/Hub.h"
#include "model/SessionSource.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrow {

// The sixteen knob positions of a mixer as slots. The default mapping shows
// on knob n the n-th input channel of the current session.
struct ChannelMapViewModel {
    struct Slot {
        std::optional<int> knobNumber;
        std::optional<QString> name;
        bool containsMix = false;
        bool isPopulated = false;
        bool isSelected = false;
    };
    static constexpr int kKnobCount = 16;

    // "slots" is a Qt keyword, hence the longer name.
    std::vector<Slot> channelSlots = std::vector<Slot>(kKnobCount);

    // The hub is accepted and not read: the names come from the session. A
    // session with fewer than sixteen input channels gives the missing knobs
    // the caption of an unnumbered channel.
    [[nodiscard]] static ChannelMapViewModel withDefaultMapping(const Hub& hub, const SessionSource& sessions);
};

} // namespace kestrow
