// An input channel renamed or its stereo link switched: the session, the hub
// (or on old hubs the mixers' links) and the other copies follow.

#include "coordinator/Coordinator.h"

#include "coordinator/CoordinatorLog.h"
#include "coordinator/IntentSteps.h"
#include "coordinator/PeerMessageSender.h"
#include "network/packets/HubPackets.h"

namespace kestrow {

namespace {

using Parameters = Mixer::SendablePacket::Parameters;
using ActionBytes = Mixer::SendablePacket::ActionBytes;
using HubParameters = Hub::SendablePacket::Parameters;
using Identify = Hub::SendablePacket::IdentifyByteType;

// An edit is written to the session before anything is sent, and the peers and the hardware are
// then given the channel as channelAsSent reads it back. The hardware's answer is settled in
// owedChannels_, so a send that was not taken can be repeated later from the session's current
// values. That later payment goes through channelAsSent, mixersTakeChannel and
// sendChannelToHardware as well, so the name and the route are chosen by the same rules both
// times.
constexpr std::uint16_t allMixers = 0xFFFF;

// Mixers keep the links of the first sixteen channels themselves.
constexpr std::int64_t mixerLinkedChannels = 16;

} // namespace

void Coordinator::inputChannelUpdated(const InputChannel& channel)
{
    // The number is also the index into the session's table, counted from 0: channel 6 pairs with
    // 7, and 7 with 6.
    const std::int64_t number = channel.channelNumber;
    // Channels 2k and 2k+1 are a pair: the even one names a stereo pair.
    const std::int64_t partner = number % 2 == 0 ? number + 1 : number - 1;

    setUserInteractionDebounceActive(true);
    std::optional<InputChannel> outgoing;
    intent_steps::inPeerOrder(*this, [&] {
        outgoing = modifySession([&](Session& session) -> std::optional<InputChannel> {
            const auto count = static_cast<std::int64_t>(session.inputChannels.size());
            if (number < 0 || number >= count)
                return std::nullopt;
            session.inputChannels[static_cast<std::size_t>(number)] = channel;
            // Both halves of a pair must hold the same mode. Only the upper bound needs checking,
            // since a valid number never gives a negative partner; in a table of 7, channel 6 has
            // no partner.
            if (partner < count)
                session.inputChannels[static_cast<std::size_t>(partner)].mode = channel.mode;
            // Read back after both writes, so the mode and the name sent are those of the finished
            // edit.
            return channelAsSent(session, number);
        });
        if (outgoing) {
            if (PeerMessageSender* peers = peerMessages())
                peers->sendChannelName(*outgoing);
        }
    });
    if (!outgoing) {
        qCWarning(coordinatorLog) << "Input channel" << number << "is not in the session; not changed";
        return;
    }
    renamedAfresh(number);

    owedChannels_.settle(number, OwedToHardware::channel, sendChannelToHardware(session(), *outgoing));
    notify(InputChannelUpdated{static_cast<int>(number)});
}

// Gives a copy to send and leaves the session alone, so an odd channel keeps its own name there
// while the pair is stereo. Empty means the number is outside the table, which
// payWhatHardwareIsOwed treats as nothing left to pay.
std::optional<InputChannel> Coordinator::channelAsSent(const Session& session, std::int64_t number)
{
    if (number < 0 || number >= static_cast<std::int64_t>(session.inputChannels.size()))
        return std::nullopt;
    InputChannel sent = session.inputChannels[static_cast<std::size_t>(number)];
    // For stereo channel 5, 5 - 5 % 2 = 4, so it goes out under channel 4's name.
    if (sent.mode == ChannelMode::stereo)
        sent.name = session.inputChannels[static_cast<std::size_t>(number - number % 2)].name;
    return sent;
}

// True means nothing remains owed, not that something was sent: a channel that no hub contains
// also returns true. Without a hardware controller the result is false, which keeps the channel
// owed.
bool Coordinator::sendChannelToHardware(const Session& current, const InputChannel& outgoing)
{
    const std::int64_t number = outgoing.channelNumber;
    const std::optional<Hub> hub = current.hubContainingChannel(number);
    if (!hub)
        return true;
    HardwareControlHandlerProtocol* hardware = hardwareController();
    if (!hardware)
        return false;
    if (mixersTakeChannel(current, number))
        return sendMixerLinks(current, true);
    // Sent before the name and its result kept, so a refusal here does not hold the name back.
    // Both must be taken, or the whole channel is owed again.
    const bool settingsTaken = hardware->sendToHub(current, *hub, HubParameters::HUBSETTINGS, Identify::IDENTIFY_OFF, 2);
    // A hub keeps only the names of its chain position's 32 channels;
    // the mixers take every other channel's name themselves.
    if (hub->storesChannelNames() && HubPackets::nameBlockHolds(*hub, number))
        return hardware->sendToHubInputChannelName(current, *hub, outgoing, 1) && settingsTaken;
    return hardware->sendChannelName(outgoing, allMixers, 1) && settingsTaken;
}

// Holds only for a hub whose firmware is known and older than v5, for channels up to 15, and with
// the global sync setting on. Unknown firmware takes the hub route.
bool Coordinator::mixersTakeChannel(const Session& current, std::int64_t number)
{
    const std::optional<Hub> hub = current.hubContainingChannel(number);
    if (!hub || !hub->firmware || *hub->firmware >= Hub::v5_FW_MIN_VERSION || number >= mixerLinkedChannels)
        return false;
    const std::optional<AppSettingsModel> settings = workspace().globalSettings();
    return settings && settings->syncMixerLinksWithSources;
}

bool Coordinator::sendMixerLinks(const Session& current, bool refreshLights)
{
    HardwareControlHandlerProtocol* hardware = hardwareController();
    if (!hardware)
        return false;
    // Both results are worked out before they are combined, so the lights are refreshed even if
    // the links were refused. A refused refresh alone still makes the whole send count as not
    // taken.
    const bool linked = hardware->send(Parameters::LINK, current.first16ChannelLinks(), allMixers, 2);
    const bool refreshed =
        !refreshLights || hardware->send(Parameters::ACTIONBYTE, ActionBytes::REFRESH_LEDS, allMixers, 1);
    return linked && refreshed;
}

// The links belong to no single channel, so their debt is filed under channel 0. When it is paid
// later the lights are refreshed too, whatever was asked for here.
void Coordinator::syncMixerLinks(bool refreshLights)
{
    // Channel 0's name owed stays owed: only the links are settled here.
    owedChannels_.settle(0, OwedToHardware::links, sendMixerLinks(session(), refreshLights));
}

} // namespace kestrow
