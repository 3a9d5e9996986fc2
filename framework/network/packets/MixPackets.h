#pragma once

#include "model/Mix.h"
#include "model/Mixer.h"
#include "network/packets/Packet.h"

#include <cstdint>
#include <optional>

namespace kestrow {

// A whole mix in one packet, in the form of each mixer firmware generation.
// Bytes from 3 on sit where the mixer's own mix answer has them.
namespace MixPackets {

constexpr std::size_t oldMixLength = 48;
constexpr std::size_t newMixLength = 65;

// The older form (firmware below 5.0): pans, or the width of the second knob
// of a linked pair, and the links byte. None for a mix without 16 channels.
std::optional<Packet> oldMix(std::uint16_t deviceID, const Mix& mix);
// The newer form: every pan and every width, and the mixer's group. None for
// a mix without 16 channels or a group that does not fit a byte.
std::optional<Packet> newMix(const Mixer& mixer, const Mix& mix);

} // namespace MixPackets

} // namespace kestrow
