#pragma once

#include "model/Mixer.h"
#include "model/Submix.h"
#include "network/packets/Packet.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

// What each of a mixer's sixteen knobs plays, and for a knob newly given a
// submix, the submix's channels, levels and name.
namespace ChannelMapPackets {

constexpr std::size_t assignmentLength = 48;
constexpr std::size_t submixLevelsLength = 65;
constexpr std::size_t submixNameCapacity = 11;

// Knobs (0-15, ascending) whose source is a submix that the stored copy of
// the mixer does not play on that knob. Sources compare by kind and id.
std::vector<int> newlyAssignedKnobs(const Mixer& mixer, const Mixer* stored);
// Associated slot 0: one source byte per knob and the newly-assigned marker.
// None when the mix lacks 16 knobs or an input channel's number does not fit
// its byte.
std::optional<Packet> assignment(const Mixer& mixer, const std::vector<int>& newlyAssigned);
// The channels of the submix on `knob` (0-15), associated slot knob + 1.
std::optional<Packet> submixChannels(std::uint16_t mixerID, int knob, const Submix& submix);
// Its hash, levels and name (cut to 11 bytes on a character boundary).
std::optional<Packet> submixLevels(std::uint16_t mixerID, int knob, const Submix& submix);

} // namespace ChannelMapPackets

} // namespace kestrow
