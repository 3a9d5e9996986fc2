#pragma once

#include "SimulatedHub.h"
#include "SimulatedMixer.h"

#include "network/packets/Packet.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace kestrow {

// The datagrams the hardware sends, built from simulated state with the
// model's response offsets. Pure functions of their arguments.
namespace ResponseEncoder {

// Levels responses: old form 0x71 (48 bytes), new form 0x73 (65 bytes). Each
// carries one status page byte.
Packet oldLevels(const SimulatedMixer& mixer, std::uint8_t statusByte);
Packet newLevels(const SimulatedMixer& mixer, std::uint8_t statusByte);
// Channel-map response 0x75 (65 bytes) with associated slot 0: the knob map.
Packet knobMap(const SimulatedMixer& mixer);
// Channel-map response 0x75 with associated slot knob + 1: the channels and
// name of the submix on knob 0-15 (empty when the knob holds none).
Packet submixChannels(const SimulatedMixer& mixer, int knob);
// Submix-levels response 0x77 (65 bytes) of the submix on knob 0-15.
Packet submixLevels(const SimulatedMixer& mixer, int knob);
// Info response 0x72 (48 bytes): firmware, bootloader, brightness, lockouts, name.
Packet info(const SimulatedMixer& mixer);

// Hub status 0xFF (48 bytes).
Packet hubStatus(const SimulatedHub& hub);
// Input channel names 0x63 (65 bytes) from absolute channel `offset`: six
// names, or two where the offset's place in its block of 32 is 30. `names`
// holds every system channel's name.
Packet inputChannelNames(std::uint16_t hubId, int offset, const std::array<QString, 128>& names);

// The UTF-8 bytes of `text` cut to `maxBytes`, zero-filled to exactly `maxBytes`.
std::vector<std::uint8_t> fixedText(const QString& text, int maxBytes);

} // namespace ResponseEncoder

} // namespace kestrow
