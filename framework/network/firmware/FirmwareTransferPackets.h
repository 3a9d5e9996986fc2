#pragma once

#include "model/Firmware.h"
#include "network/packets/Packet.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrow {

// The 48-byte packets that carry a firmware image to every mixer (device id
// 0xFFFF): the start packet naming the version, one data packet per 42 image
// bytes, and the retry packet a mixer gets for a number it missed. The last
// data packet carries 40 image bytes and the CRC of all the image bytes the
// packets carry. Pure functions.
namespace FirmwareTransferPackets {

inline constexpr std::size_t packetLength = 48;
inline constexpr std::size_t headerLength = 6;
inline constexpr std::uint8_t transferMarker = 0xAA;

// Why an image cannot be sent: empty, or more than the packets carry. Empty
// when it can.
std::optional<QString> imageProblem(std::span<const std::uint8_t> image);

bool isLastPacket(std::uint16_t sequence);
// The CRC-16/CCITT-FALSE of every payload byte of the transfer, the zero fill
// included: what every copy of the last packet carries.
std::uint16_t imageCrc(std::span<const std::uint8_t> image);
// The image bytes packet `sequence` carries (42, or 40 in the last one), zero
// past the image's end. Empty for a number beyond the last packet.
std::vector<std::uint8_t> payload(std::span<const std::uint8_t> image, std::uint16_t sequence);

Packet startPacket(Firmware version);
// `crc` goes into the last packet only.
Packet dataPacket(std::uint16_t sequence, std::span<const std::uint8_t> payload, std::uint16_t crc);
Packet retryPacket(std::uint16_t sequence, std::span<const std::uint8_t> payload, std::uint16_t crc);

} // namespace FirmwareTransferPackets

} // namespace kestrow
