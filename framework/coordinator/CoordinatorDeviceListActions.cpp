// The device list's intents: the open mixer, groups, sending a mix,
// identifying and zeroing out a mixer.

#include "coordinator/Coordinator.h"

#include "coordinator/CoordinatorLog.h"
#include "coordinator/IntentSteps.h"
#include "coordinator/PeerMessageSender.h"
#include "runtime/ContextCalls.h"

namespace kestrow {

namespace {

using Parameters = Mixer::SendablePacket::Parameters;
using ActionBytes = Mixer::SendablePacket::ActionBytes;

// After a new whole mix the mixer's lights show the old one until refreshed.
constexpr std::chrono::milliseconds lightRefreshDelay{1000};

} // namespace

void Coordinator::mixerSelected(const std::optional<Mixer>& mixer)
{
    const std::optional<std::uint16_t> selected = mixer ? std::optional(mixer->id) : std::nullopt;
    if (selected)
        intent_steps::touch(*this, *selected);
    modifySession([&](Session& session) { session.selectedMixerID = selected; });
    // After the write: the peer link reads the selection back from the session.
    if (PeerMessageSender* peers = peerMessages())
        peers->selectedMixerChanged();
}

bool Coordinator::mixerGroupChanged(const Mixer& mixer)
{
    // Any other number would reach the mixer as a wrong group.
    if (!Mixer::groupsOfOneByte.contains(mixer.group)) {
        qCWarning(coordinatorLog) << "Mixer" << mixer.id << "not moved: group" << mixer.group << "does not fit its byte";
        return false;
    }
    setUserInteractionDebounceActive(true);
    if (HardwareControlHandlerProtocol* hardware = hardwareController())
        hardware->send(Parameters::GROUP, static_cast<std::uint8_t>(mixer.group), mixer.id, 2);
    intent_steps::storeMixer(*this, mixer);
    return true;
}

void Coordinator::sendMix(const Mix& mix, std::uint16_t toMixerID)
{
    intent_steps::touch(*this, toMixerID);
    const Session current = session();
    const Mixer* target = current.mixer(toMixerID);
    HardwareControlHandlerProtocol* hardware = hardwareController();
    if (!target || !target->firmware || *target->firmware < Mixer::v5_FW_MIN_VERSION) {
        if (hardware)
            hardware->sendMix(toMixerID, mix, 2);
        return;
    }
    Mixer withMix = *target;
    withMix.mix = mix;
    if (hardware) {
        hardware->sendChannelMap(withMix, 1);
        // The group byte is the mixer's as the session knows it.
        hardware->new_sendMix(withMix, mix, 2);
    }
    runAfter(this, lightRefreshDelay,
             [this, toMixerID] { intent_steps::sendAction(*this, toMixerID, ActionBytes::REFRESH_LEDS, 1); });
}

void Coordinator::identifyMixer(const Mixer& mixer, bool on)
{
    intent_steps::sendAction(*this, mixer.id, on ? ActionBytes::IDENTIFY_MODE_ON : ActionBytes::IDENTIFY_MODE_OFF, 2);
}

void Coordinator::zeroOutMix(const Mixer& mixer)
{
    intent_steps::sendAction(*this, mixer.id, ActionBytes::BLANK_PRESET, 2);
    intent_steps::storeMixer(*this, mixer);
}

} // namespace kestrow
