/*
 * Builds hub settings and channel-name packets from the session. The two place channels
 * differently: the links in settings start at the hub's channelRange among the session's hubs,
 * while name packets go by chain position, 32 channels to a hub. asItIsNow recognises a settings
 * packet with isSettings, finds the hub again by the id in the header and rebuilds the packet
 * through settings, so one that has waited carries the present links.
 */
#include "network/packets/HubPackets.h"

#include "network/NetworkLog.h"
#include "network/packets/PacketWriter.h"
#include "network/packets/Utf8Field.h"

#include <algorithm>
#include <array>

namespace kestrow::HubPackets {

namespace {

// A position past the session's list counts as an unnamed mono channel.
InputChannel sessionChannel(const Session& session, std::int64_t position)
{
    if (position >= 0 && position < std::int64_t(session.inputChannels.size()))
        return session.inputChannels[std::size_t(position)];
    // Mono leaves the pair's link bit clear, and the missing name becomes a numbered CHANNEL text
    // in a name packet.
    return InputChannel{std::nullopt, ChannelMode::mono, position};
}

int filledLinkBytes(Hub::ChannelCount count)
{
    // One link byte covers 16 channels, a bit for each pair, so 32 channels fill two bytes. The
    // eight bytes in settings have room for 128 channels.
    return rawValue(count) / 16;
}

} // namespace

bool nameBlockHolds(const Hub& hub, std::int64_t channel)
{
    // A hub at chain position 1 holds the names of channels 32 to 63.
    const std::int64_t first = channelsPerHub * hub.positionInHubChain;
    return channel >= first && channel < first + channelsPerHub;
}

NamePacketChannels namePacketAround(const Hub& hub, std::int64_t channel)
{
    const std::int64_t first = channelsPerHub * hub.positionInHubChain;
    const std::int64_t place = channel - first;
    // Rounds down to the start of a packet, so each channel of one packet gives the same range.
    // This needs a place of zero or more, as % rounds toward zero; channelNameBlock checks with
    // nameBlockHolds before it calls.
    const std::int64_t blockStart = place - place % namesPerBlock;
    // The last packet of a hub's block holds two names.
    return {first + blockStart, first + std::min(blockStart + namesPerBlock, channelsPerHub)};
}

const Hub* hubWithChannels(const Session& session, std::uint16_t id)
{
    const auto hub = std::find_if(session.hubs.begin(), session.hubs.end(), [id](const Hub& held) {
        return held.id == id && held.channelCount != Hub::ChannelCount::_0;
    });
    // Points into session.hubs, so it holds only while that list is not changed.
    return hub != session.hubs.end() ? &*hub : nullptr;
}

std::optional<Packet> settings(const Session& session, const Hub& hub, Hub::SendablePacket::Parameters parameter,
                               Hub::SendablePacket::IdentifyByteType identify)
{
    if (parameter != Hub::SendablePacket::Parameters::HUBSETTINGS) {
        qCWarning(networkLog) << "Invalid Parameter Type";
        return std::nullopt;
    }
    if (hub.channelCount == Hub::ChannelCount::_0)
        return std::nullopt;

    // The hub's links are those of its own channels, which follow the
    // channels of the hubs ahead of it, as its status reports place them.
    const std::int64_t first = hub.channelRange(session.hubs).first;
    std::array<std::uint8_t, 8> links{};
    for (int k = 0; k < filledLinkBytes(hub.channelCount); ++k) {
        for (int j = 0; j < 8; ++j) {
            // Bit j of byte k stands for the pair starting at first + 16k + 2j, and the mode of
            // the pair's first channel alone decides it. With first 32, k 1 and j 3 that is
            // channel 54, which sets 0x08 in links[1].
            if (sessionChannel(session, first + 16 * k + 2 * j).mode != ChannelMode::mono)
                links[std::size_t(k)] |= std::uint8_t(1u << j);
        }
    }
    return PacketWriter(hub.id, static_cast<std::uint8_t>(Hub::SendablePacket::Parameters::HUBSETTINGS))
        .byte(hub.clockSource.toByte())
        .bytes(links)
        .byte(hub.selectedMeters)
        .byte(static_cast<std::uint8_t>(identify))
        .padTo(settingsLength)
        .take();
}

bool isSettings(const Packet& packet)
{
    // The length is compared first, so a packet too short to have a type byte is not indexed.
    return packet.size() == settingsLength
        && packet[2] == static_cast<std::uint8_t>(Hub::SendablePacket::Parameters::HUBSETTINGS);
}

Packet asItIsNow(const Session& session, Packet packet)
{
    // Tied to the write order in settings: three header bytes, the clock source, eight link bytes
    // and the meter byte come before it.
    constexpr std::size_t identifyByte = 13;
    if (!isSettings(packet))
        return packet;
    const auto id = static_cast<std::uint16_t>(packet[0] << 8 | packet[1]);
    const Hub* hub = hubWithChannels(session, id);
    if (!hub)
        return packet;
    const auto identify = static_cast<Hub::SendablePacket::IdentifyByteType>(packet[identifyByte]);
    // Only the identify byte is kept from the old packet, so a pending identify or names request
    // survives the rebuild; clock source, links and meters come from the session's hub.
    return settings(session, *hub, Hub::SendablePacket::Parameters::HUBSETTINGS, identify).value_or(std::move(packet));
}

std::optional<Packet> channelNameBlock(const Session& session, const Hub& hub, const InputChannel& channel)
{
    const std::int64_t first = channelsPerHub * hub.positionInHubChain;
    const std::int64_t number = channel.channelNumber;
    if (!nameBlockHolds(hub, number)) {
        qCWarning(networkLog) << "channel number out of range for specified Hub:" << number << "for hub"
                              << hub.positionInHubChain;
        return std::nullopt;
    }
    const NamePacketChannels channels = namePacketAround(hub, number);
    // Pairs start on even numbers: channel 6 pairs with 7, and 7 with 6.
    const std::int64_t partner = number % 2 == 0 ? number + 1 : number - 1;

    PacketWriter packet(hub.id, static_cast<std::uint8_t>(Hub::SendablePacket::Parameters::CHANNELNAMES));
    // The packet gives its first channel relative to the hub's own block, not the session's
    // numbering.
    packet.byte(static_cast<std::uint8_t>(channels.first - first));
    for (std::int64_t position = channels.first; position < channels.end; ++position) {
        const InputChannel stored = sessionChannel(session, position);
        // A stereo pair shows one name on both its channels.
        const bool showsGivenName = position == number || (position == partner && stored.mode == ChannelMode::stereo);
        // The given channel's name takes precedence over the session's copy, so a new name need
        // not be stored before it is sent.
        const std::optional<QString> name = showsGivenName ? channel.name : stored.name;
        const QString text = name ? *name : QStringLiteral("CHANNEL%1").arg(position + 1);
        packet.field(utf8Prefix(text, nameCapacity), nameSlotWidth);
    }
    return packet.padTo(nameBlockLength).take();
}

} // namespace kestrow::HubPackets
