#pragma once

#include <cstdint>
#include <optional>

namespace kestrow {

// What a channel knob adjusts; the raw values are 0, 1, 2.
enum class ChannelKnobControl { volume = 0, pan = 1, width = 2 };

// Which volume the master knob adjusts; the raw values are 0, 1, 2.
enum class MasterKnobControl { masterVolume = 0, auxVolume = 1, intercomVolume = 2 };

constexpr std::optional<ChannelKnobControl> channelKnobControlFromRaw(std::int64_t raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<ChannelKnobControl>(raw);
}

constexpr std::optional<MasterKnobControl> masterKnobControlFromRaw(std::int64_t raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<MasterKnobControl>(raw);
}

} // namespace kestrow
