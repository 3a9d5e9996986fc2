#pragma once

#include "model/Submix.h"

#include <cstdint>
#include <optional>

namespace kestrow {

// Hears of each submix the builder has read back from a mixer, on the thread
// that feeds the builder.
class SubmixBuilderDelegate {
public:
    virtual ~SubmixBuilderDelegate() = default;
    virtual void finishedBuilding(const Submix& submix, std::uint16_t forMixerID, int onKnob,
                                  std::optional<std::uint16_t> replacing) = 0;
};

} // namespace kestrow
