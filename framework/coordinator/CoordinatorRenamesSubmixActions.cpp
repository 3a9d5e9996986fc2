// A submix's new name (to every knob that plays it, to the other copies, and
// into the session's submix and the mixers' sources), a new one made from a
// mix, and a deletion.

#include "coordinator/Coordinator.h"

#include "coordinator/CoordinatorLog.h"
#include "coordinator/IntentSteps.h"
#include "coordinator/PeerMessageSender.h"
#include "coordinator/SessionSets.h"
#include "persistence/SubmixDataControllerProtocol.h"

namespace kestrow {

void Coordinator::submixNameChanged(const Submix& submix)
{
    // A mixer that missed a part owes its whole map, submix names with it.
    HardwareControlHandlerProtocol* hardware = hardwareController();
    for (const Mixer& mixer : session().mixers) {
        for (std::size_t knob = 0; knob < mixer.mix.channels.size(); ++knob) {
            if (mixer.mix.channels[knob].plays(submix))
                owedToMixers_.oweUnlessTaken(
                    mixer.id, OwedToHardware::sources,
                    hardware && hardware->sendSubmixName(submix, static_cast<int>(knob), mixer.id, 2));
        }
    }
    PeerMessageSender* peers = peerMessages();
    intent_steps::inPeerOrder(*this, [&] {
        if (peers)
            peers->sendSubmix(submix);
        modifySession([&](Session& session) { session_sets::updateWith(session.submixes, submix); });
    });
    notify(SubmixUpdated{static_cast<int>(submix.slotID())});

    // The knobs that play it carry the submix by value: they take the new name
    // in place, so nothing else of a mixer changed meanwhile is overwritten.
    std::vector<Mixer> renamed;
    intent_steps::inPeerOrder(*this, [&] {
        renamed = modifySession([&](Session& session) {
            std::vector<Mixer> changed;
            for (std::size_t i = 0; i < session.mixers.size(); ++i) {
                const std::vector<MixerChannel>& channels = session.mixers[i].mix.channels;
                if (std::none_of(channels.begin(), channels.end(),
                                 [&](const MixerChannel& channel) { return channel.plays(submix); }))
                    continue;
                session.mixers.modify(i, [&](Mixer& mixer) {
                    for (MixerChannel& channel : mixer.mix.channels) {
                        if (channel.plays(submix))
                            channel.source = MapsToKnob(submix);
                    }
                });
                changed.push_back(session.mixers[i]);
            }
            return changed;
        });
        if (peers) {
            for (const Mixer& mixer : renamed)
                peers->sendMixer(mixer);
        }
    });
    for (const Mixer& mixer : renamed) {
        owedToMixers_.oweUnlessTaken(mixer.id, OwedToHardware::sources, hardware && hardware->sendChannelMap(mixer, 1));
        notify(MixerUpdated{mixer.id});
    }
}

void Coordinator::storeNewSubmix(const Submix& submix,
                                        std::function<void(std::optional<StoreError>)> completion)
{
    modifySession([&](Session& session) { session_sets::updateWith(session.submixes, submix); });
    SubmixDataControllerProtocol* store = workspace().submixDataController();
    if (!store) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    store->update({submix}, [completion = std::move(completion)](std::optional<StoreError> error) {
        if (error)
            qCWarning(coordinatorLog) << "A new submix was not stored:" << error->localizedDescription();
        if (completion)
            completion(std::move(error));
    });
}

// The others are told too, or the submix would come back with the next sync.
void Coordinator::submixDeleted(const Submix& submix)
{
    intent_steps::inPeerOrder(*this, [&] {
        if (PeerMessageSender* peers = peerMessages())
            peers->removeSubmix(submix);
        modifySession([&](Session& session) { session_sets::remove(session.submixes, submix); });
    });
    notify(SubmixUpdated{static_cast<int>(submix.slotID())});
}

} // namespace kestrow
