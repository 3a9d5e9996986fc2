#pragma once

#include "network/LevelsRequestType.h"
#include "network/packets/Packet.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kestrow {

// The 48-byte packets that carry one parameter, a name, a text message or a
// levels request. A builder that has no packet for its input logs why and
// gives none.
namespace MixerCommandPackets {

constexpr std::size_t packetLength = 48;
constexpr std::size_t textMessageCapacity = 43;
// The name slot byte of a submix on a knob, and of the mixer's own name.
constexpr std::uint8_t submixNameSlotBase = 0x80;
constexpr std::uint8_t mixerNameSlot = 0x90;
constexpr std::size_t channelNameCapacity = 9;
constexpr std::size_t mixerNameCapacity = 12;

Packet setParameter(std::uint16_t deviceID, std::uint8_t parameter, std::uint8_t value);
// Whether `packet` asks one mixer, or every mixer (0xFFFF), for its versions.
bool isVersionsRequest(const Packet& packet);
// A name for a slot: an input channel's number, 0x80 + knob, or 0x90; the
// name is cut to `capacity` bytes on a character boundary.
Packet name(std::uint16_t deviceID, std::uint8_t slot, const QString& name, std::size_t capacity);
// None for a text of more than 43 UTF-8 bytes: the mixer shows all or nothing.
std::optional<Packet> textMessage(std::uint16_t deviceID, const QString& text);
// `newHub`: the session's first hub runs firmware 5.0 or newer. None for a
// submix request outside knobs 0-15.
std::optional<Packet> levelsRequest(std::uint16_t deviceID, bool newHub, LevelsRequestType type,
                                    LevelsRequestResponseType responseType);

} // namespace MixerCommandPackets

} // namespace kestrow
