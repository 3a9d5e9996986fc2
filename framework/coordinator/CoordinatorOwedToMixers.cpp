// A mixer's name and group that the link did not take: sent once it is back.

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

void Coordinator::payWhatMixersAreOwed()
{
    const std::shared_ptr<const Session> current = workspace_.sessionSnapshot();
    for (const auto& [id, items] : owedToMixers_.all()) {
        const Mixer* mixer = current->mixer(id);
        if (!mixer) {
            // Gone from the session: nothing is kept for it to end with.
            owedToMixers_.settle(id, OwedToMixers::name, true);
            owedToMixers_.settle(id, OwedToMixers::group, true);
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
        notify(MixerUpdated{id});
    }
}

} // namespace kestrow
