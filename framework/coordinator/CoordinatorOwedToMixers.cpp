// What of a mixer the session keeps and the link did not take (its name, its
// group, its knobs' sources, a whole mix): sent once the link is back.

#include "coordinator/Coordinator.h"

namespace kestrow {

void Coordinator::sendNameOwingIt(const Mixer& mixer)
{
    HardwareControlHandlerProtocol* hardware = hardwareController();
    owedToMixers_.settle(mixer.id, OwedToMixers::name, hardware && hardware->sendMixerName(mixer, 1));
}

void Coordinator::sendGroupOwingIt(const Mixer& mixer)
{
    // The mixer's reports carry its old group until it has taken the new one.
    setUserInteractionDebounceActive(true);
    HardwareControlHandlerProtocol* hardware = hardwareController();
    const auto group = static_cast<std::uint8_t>(mixer.group);
    owedToMixers_.settle(mixer.id, OwedToMixers::group,
                         hardware && hardware->send(Mixer::SendablePacket::Parameters::GROUP, group, mixer.id, 2));
}

// A whole mix carries the map with it: paying it pays the sources too.
void Coordinator::sendMixOwed(const Mixer& mixer, unsigned items)
{
    setUserInteractionDebounceActive(true);
    HardwareControlHandlerProtocol* hardware = hardwareController();
    const bool wholeMix = (items & OwedToMixers::mix) != 0;
    const bool mixTaken = !wholeMix || (hardware && hardware->new_sendMix(mixer, mixer.mix, 2));
    const bool taken = mixTaken && hardware && hardware->sendWholeChannelMap(mixer, 1);
    if (wholeMix)
        owedToMixers_.settle(mixer.id, OwedToMixers::mix, taken);
    if (taken || !wholeMix)
        owedToMixers_.settle(mixer.id, OwedToMixers::sources, taken);
}

void Coordinator::payWhatMixersAreOwed()
{
    const std::shared_ptr<const Session> current = workspace_.sessionSnapshot();
    for (const auto& [id, items] : owedToMixers_.all()) {
        const Mixer* mixer = current->mixer(id);
        if (!mixer) {
            // Gone from the session: nothing is kept for it to end with.
            for (const OwedToMixers::Item item : {OwedToMixers::name, OwedToMixers::group, OwedToMixers::sources,
                                                  OwedToMixers::mix})
                owedToMixers_.settle(id, item, true);
            continue;
        }
        // The session's values: the latest the user gave.
        if ((items & OwedToMixers::name) != 0)
            sendNameOwingIt(*mixer);
        if ((items & OwedToMixers::group) != 0) {
            if (Mixer::groupsOfOneByte.contains(mixer->group))
                sendGroupOwingIt(*mixer);
            else
                owedToMixers_.settle(id, OwedToMixers::group, true);   // a group no packet carries
        }
        if ((items & (OwedToMixers::sources | OwedToMixers::mix)) != 0)
            sendMixOwed(*mixer, items);
        notify(MixerUpdated{id});
    }
}

} // namespace kestrow
