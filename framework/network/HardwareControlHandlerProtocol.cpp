/*
 * Builds the packets for hubs and mixers and passes them to the adopter's queue function. The
 * builders hand over through queue(), which offers a packet `count` times and reports whether all
 * copies were taken. Those that depend on the session take it as an argument or read one shared
 * snapshot, so a single call works from one consistent state. For a channel map the knob
 * assignment goes first, followed by the channels and levels of each submix found for the knobs.
 */
#include "network/HardwareControlHandlerProtocol.h"

#include "network/NetworkLog.h"
#include "network/packets/ChannelMapPackets.h"
#include "network/packets/HubPackets.h"
#include "network/packets/MixPackets.h"
#include "network/packets/MixerCommandPackets.h"

namespace kestrow {

// A missing packet, a negative count or an empty queue function gives false. A count of 0 with a
// queue present gives true, though nothing is sent.
bool HardwareControlHandlerProtocol::queue(const std::optional<Packet>& packet, int count)
{
    if (!packet)
        return false;
    if (count < 0) {
        qCWarning(networkLog) << "Packet not sent: a count of" << count;
        return false;
    }
    const AddToQueue add = addToQueue();
    if (!add)
        return false;
    bool taken = true;
    // add() stands left of && so that it runs even after a refusal: if the first of two copies is
    // dropped, the second is still offered and the result stays false.
    for (int i = 0; i < count; ++i)
        taken = add(*packet) && taken;
    return taken;
}

bool HardwareControlHandlerProtocol::send(const Packet& packet, int count)
{
    return queue(packet, count);
}

bool HardwareControlHandlerProtocol::sendToHub(const Session& session, const Hub& hub,
                                               Hub::SendablePacket::Parameters parameter,
                                               Hub::SendablePacket::IdentifyByteType identify, int count)
{
    return queue(HubPackets::settings(session, hub, parameter, identify), count);
}

void HardwareControlHandlerProtocol::sendToHub32ChannelNames(const Session& session, const Hub& hub)
{
    // With 32 channels to a hub, the hub at position 1 starts at channel 32. Each step passes the
    // first channel of a block, not every channel.
    const std::int64_t first = HubPackets::channelsPerHub * hub.positionInHubChain;
    for (std::int64_t k = first; k < first + HubPackets::channelsPerHub; k += HubPackets::namesPerBlock) {
        // The chain can cover more channels than the session holds; this keeps the index below
        // within the vector.
        if (k >= std::int64_t(session.inputChannels.size()))
            continue;
        sendToHubInputChannelName(session, hub, session.inputChannels[std::size_t(k)], 1);
    }
}

bool HardwareControlHandlerProtocol::sendToHubInputChannelName(const Session& session, const Hub& hub,
                                                               const InputChannel& channel, int count)
{
    return queue(HubPackets::channelNameBlock(session, hub, channel), count);
}

bool HardwareControlHandlerProtocol::send(std::uint8_t parameter, std::uint8_t value, std::uint16_t toID, int count)
{
    return queue(MixerCommandPackets::setParameter(toID, parameter, value), count);
}

bool HardwareControlHandlerProtocol::sendMix(std::uint16_t toID, const Mix& mix, int count)
{
    return queue(MixPackets::oldMix(toID, mix), count);
}

bool HardwareControlHandlerProtocol::new_sendMix(const Mixer& mixer, const Mix& mix, int count)
{
    return queue(MixPackets::newMix(mixer, mix), count);
}

bool HardwareControlHandlerProtocol::sendChannelMap(const Mixer& mixer, int count)
{
    const auto snapshot = sessionSnapshot();
    // The stored mixer and the submixes come from the same snapshot, so an edit made meanwhile by
    // another thread cannot mix two states in one map.
    return sendChannelMap(mixer, *snapshot, ChannelMapPackets::newlyAssignedKnobs(mixer, snapshot->mixer(mixer.id)), count);
}

bool HardwareControlHandlerProtocol::sendWholeChannelMap(const Mixer& mixer, int count)
{
    // Against no stored mixer every submix knob is newly assigned.
    const auto snapshot = sessionSnapshot();
    return sendChannelMap(mixer, *snapshot, ChannelMapPackets::newlyAssignedKnobs(mixer, nullptr), count);
}

bool HardwareControlHandlerProtocol::sendChannelMap(const Mixer& mixer, const Session& session,
                                                    const std::vector<int>& knobs, int count)
{
    const std::optional<Packet> assignment = ChannelMapPackets::assignment(mixer, knobs);
    // Without an assignment packet the submix packets are held back too.
    if (!assignment)
        return false;
    bool taken = queue(assignment, count);
    for (int knob : knobs) {
        // Relies on each listed knob being a valid index into the mix channels and having a source
        // set.
        const std::int64_t hash = mixer.mix.channels[std::size_t(knob)].source->slotID();
        const Submix* submix = session.submix(static_cast<std::uint16_t>(hash));
        // A knob whose hash matches no submix in the session is passed over and does not make the
        // result false.
        if (!submix)
            continue;
        const auto channels = ChannelMapPackets::submixChannels(mixer.id, knob, *submix);
        const auto levels = ChannelMapPackets::submixLevels(mixer.id, knob, *submix);
        if (!channels || !levels)
            continue;
        // Channels and levels go out as a pair, once each whatever `count` is; `count` applies to
        // the assignment alone.
        taken = queue(channels, 1) && taken;
        taken = queue(levels, 1) && taken;
    }
    return taken;
}

void HardwareControlHandlerProtocol::sendLevelsRequest(LevelsRequestType type, LevelsRequestResponseType responseType,
                                                       std::uint16_t toID, int count)
{
    // Only the first hub's firmware matters: the snapshot is shared, not copied.
    const auto session = sessionSnapshot();
    // Unknown firmware is compared as Firmware{0, 0}, and an empty hub chain gives false.
    const bool newHub = !session->hubs.empty()
        && session->hubs.front().firmware.value_or(Firmware{0, 0}) >= Hub::v5_FW_MIN_VERSION;
    queue(MixerCommandPackets::levelsRequest(toID, newHub, type, responseType), count);
}

bool HardwareControlHandlerProtocol::sendChannelName(const InputChannel& channel, std::uint16_t toID, int count)
{
    // An empty name is no name: the channel is unnamed, and nothing is sent.
    if (!channel.name || channel.name->isEmpty())
        return true;
    // The channel number doubles as the name slot, which is a single byte, so it is checked before
    // the narrowing cast below.
    if (channel.channelNumber < 0 || channel.channelNumber > 0xFF) {
        qCWarning(networkLog) << "Channel name not sent: channel" << channel.channelNumber << "has no name slot";
        return false;
    }
    return queue(MixerCommandPackets::name(toID, static_cast<std::uint8_t>(channel.channelNumber), *channel.name,
                                    MixerCommandPackets::channelNameCapacity),
          count);
}

bool HardwareControlHandlerProtocol::sendTextMessage(const QString& text, std::uint16_t to)
{
    return queue(MixerCommandPackets::textMessage(to, text), 2);
}

bool HardwareControlHandlerProtocol::sendSubmixName(const Submix& submix, int onKnob, std::uint16_t toID, int count)
{
    if (onKnob < 0 || onKnob > 15) {
        qCWarning(networkLog) << "Submix name not sent: knob" << onKnob << "is outside 0-15";
        return false;
    }
    // Submix names travel in the same kind of packet as channel names, in slots counted up from
    // submixNameSlotBase: knob 3 uses the base plus 3.
    return queue(MixerCommandPackets::name(toID, static_cast<std::uint8_t>(MixerCommandPackets::submixNameSlotBase + onKnob),
                                    submix.name, MixerCommandPackets::channelNameCapacity),
          count);
}

bool HardwareControlHandlerProtocol::sendMixerName(const Mixer& mixer, int count)
{
    // The slot tells the receiver that this is the mixer's own name, which has a capacity of its
    // own.
    return queue(MixerCommandPackets::name(mixer.id, MixerCommandPackets::mixerNameSlot, mixer.name,
                                    MixerCommandPackets::mixerNameCapacity),
          count);
}

// The result shares ownership, so pointers into the session, such as the stored mixer, stay valid
// while the caller holds it.
std::shared_ptr<const Session> HardwareControlHandlerProtocol::sessionSnapshot() const
{
    return sessions_ ? sessions_->sessionSnapshot() : std::make_shared<const Session>();
}

} // namespace kestrow
