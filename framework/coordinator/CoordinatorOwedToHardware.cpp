// What the session keeps and the link did not take: of a mixer its name, its
// group, its knobs' sources, a whole mix or its controls' latest settings, input channels' names and links,
// and the links every mixer follows. Sent once the link is back.

#include "coordinator/Coordinator.h"

namespace kestrow {

void Coordinator::sendNameOwingIt(const Mixer& mixer)
{
    HardwareControlHandlerProtocol* hardware = hardwareController();
    owedToMixers_.settle(mixer.id, OwedToHardware::name, hardware && hardware->sendMixerName(mixer, 1));
}

void Coordinator::sendGroupOwingIt(const Mixer& mixer)
{
    // The mixer's reports carry its old group until it has taken the new one.
    setUserInteractionDebounceActive(true);
    HardwareControlHandlerProtocol* hardware = hardwareController();
    const auto group = static_cast<std::uint8_t>(mixer.group);
    owedToMixers_.settle(mixer.id, OwedToHardware::group,
                         hardware && hardware->send(Mixer::SendablePacket::Parameters::GROUP, group, mixer.id, 2));
}

// A whole mix carries the map with it: paying it pays the sources too.
void Coordinator::sendMixOwed(const Mixer& mixer, unsigned items)
{
    setUserInteractionDebounceActive(true);
    HardwareControlHandlerProtocol* hardware = hardwareController();
    const bool wholeMix = (items & OwedToHardware::mix) != 0;
    const bool mixTaken = !wholeMix || (hardware && hardware->new_sendMix(mixer, mixer.mix, 2));
    const bool taken = mixTaken && hardware && hardware->sendWholeChannelMap(mixer, 1);
    if (wholeMix)
        owedToMixers_.settle(mixer.id, OwedToHardware::mix, taken);
    if (taken || !wholeMix)
        owedToMixers_.settle(mixer.id, OwedToHardware::sources, taken);
}

bool Coordinator::sendControlOwingIt(std::uint16_t mixerID, unsigned slot, const OwedToHardware::Setting& setting)
{
    HardwareControlHandlerProtocol* hardware = hardwareController();
    const bool taken = hardware && hardware->send(setting.parameter, setting.value, mixerID, setting.count);
    owedToMixers_.settleControl(mixerID, slot, setting, taken);
    return taken;
}

void Coordinator::holdOwedControl(std::uint16_t mixerID, const std::function<void(Mixer&)>& hold)
{
    if (modifySession([&](Session& session) { return session.modifyMixer(mixerID, hold); }))
        notify(MixerUpdated{mixerID});
}

// The latest setting of each control, never the steps that led to it.
void Coordinator::sendControlsOwed(std::uint16_t mixerID)
{
    // The mixer's reports carry the old levels until it has taken these.
    setUserInteractionDebounceActive(true);
    HardwareControlHandlerProtocol* hardware = hardwareController();
    bool taken = hardware != nullptr;
    for (const OwedToHardware::Setting& setting : owedToMixers_.controlsOwed(mixerID))
        taken = taken && hardware->send(setting.parameter, setting.value, mixerID, setting.count);
    if (taken)
        owedToMixers_.settle(mixerID, OwedToHardware::controls, true);
}

void Coordinator::payWhatHardwareIsOwed()
{
    const std::shared_ptr<const Session> current = workspace_.sessionSnapshot();
    // The links owed, and the channels they carry, go to the mixers once.
    std::vector<std::pair<std::int64_t, OwedToHardware::Item>> carriedByLinks;
    for (const auto& [number, items] : owedChannels_.all()) {
        if ((items & OwedToHardware::links) != 0)
            carriedByLinks.emplace_back(number, OwedToHardware::links);
        if ((items & OwedToHardware::channel) == 0)
            continue;
        if (mixersTakeChannel(*current, number)) {
            carriedByLinks.emplace_back(number, OwedToHardware::channel);
            continue;
        }
        const std::optional<InputChannel> outgoing = channelAsSent(*current, number);
        owedChannels_.settle(number, OwedToHardware::channel, !outgoing || sendChannelToHardware(*current, *outgoing));
    }
    if (!carriedByLinks.empty()) {
        const bool taken = sendMixerLinks(*current, true);
        for (const auto& [number, item] : carriedByLinks)
            owedChannels_.settle(number, item, taken);
    }
    for (const auto& [key, items] : owedToMixers_.all()) {
        const auto id = static_cast<std::uint16_t>(key);
        const Mixer* mixer = current->mixer(id);
        if (!mixer) {
            // Gone from the session: nothing is kept for it to end with.
            for (const OwedToHardware::Item item : {OwedToHardware::name, OwedToHardware::group, OwedToHardware::sources,
                                                  OwedToHardware::mix, OwedToHardware::controls})
                owedToMixers_.settle(id, item, true);
            continue;
        }
        // The session's values: the latest the user gave.
        if ((items & OwedToHardware::name) != 0)
            sendNameOwingIt(*mixer);
        if ((items & OwedToHardware::group) != 0) {
            if (Mixer::groupsOfOneByte.contains(mixer->group))
                sendGroupOwingIt(*mixer);
            else
                owedToMixers_.settle(id, OwedToHardware::group, true);   // a group no packet carries
        }
        if ((items & (OwedToHardware::sources | OwedToHardware::mix)) != 0)
            sendMixOwed(*mixer, items);
        if ((items & OwedToHardware::controls) != 0)
            sendControlsOwed(id);
        notify(MixerUpdated{id});
    }
}

} // namespace kestrow
