#pragma once

#include "model/Hub.h"
#include "model/HubReceivablePacket.h"
#include "model/InputChannel.h"
#include "model/Session.h"
#include "network/packets/Packet.h"

#include <cstdint>
#include <optional>

namespace kestrow {

// The packets a hub is told: its settings (links, meter page, clock source,
// identify or a names request) and blocks of its input-channel names.
namespace HubPackets {

constexpr std::size_t settingsLength = 48;
constexpr std::size_t nameBlockLength = 65;
constexpr std::size_t nameSlotWidth = 10;
// A name keeps one zero byte of its slot.
constexpr std::size_t nameCapacity = 9;
// A hub's names are one block of the hardware's names rule.
constexpr std::int64_t channelsPerHub = HubReceivablePacket::InputChannelNamesResponse::blockOfNames;
constexpr std::int64_t namesPerBlock = HubReceivablePacket::InputChannelNamesResponse::namesPerPacket;

// Whether the hub's name packets carry `channel`: a hub keeps the names of the
// 32 channels its chain position gives it, whichever channels it carries.
bool nameBlockHolds(const Hub& hub, std::int64_t channel);

// The channels whose names travel in one packet with `channel`'s, first and
// one past the last; only of a channel the hub's name packets carry.
struct NamePacketChannels {
    std::int64_t first = 0;
    std::int64_t end = 0;
};
NamePacketChannels namePacketAround(const Hub& hub, std::int64_t channel);

// The session's hub of `id` when it has channels; none otherwise.
const Hub* hubWithChannels(const Session& session, std::uint16_t id);

// None for a parameter other than HUBSETTINGS, and for a hub without channels.
std::optional<Packet> settings(const Session& session, const Hub& hub, Hub::SendablePacket::Parameters parameter,
                               Hub::SendablePacket::IdentifyByteType identify);
// Whether `packet` is a hub settings packet (a names request is one).
bool isSettings(const Packet& packet);
// A settings packet made earlier, made again from `session` as it is now, so
// the hub takes the links of the moment it leaves. Any other packet, and one
// for a hub the session does not hold, comes back unchanged.
Packet asItIsNow(const Session& session, Packet packet);
// The block of the hub's names that holds `channel`, with the channel's own
// name in it (and in its stereo partner's slot). None for a channel outside
// the hub's 32.
std::optional<Packet> channelNameBlock(const Session& session, const Hub& hub, const InputChannel& channel);

} // namespace HubPackets

} // namespace kestrow
