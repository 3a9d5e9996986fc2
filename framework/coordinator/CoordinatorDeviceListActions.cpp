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
    sendGroupOwingIt(mixer);
    intent_steps::storeMixer(*this, mixer);
    return true;
}

bool Coordinator::sendMix(const Mix& mix, std::uint16_t toMixerID)
{
    intent_steps::touch(*this, toMixerID);
    const Session current = session();
    const Mixer* target = current.mixer(toMixerID);
    HardwareControlHandlerProtocol* hardware = hardwareController();
    if (!hardware)
        return false;
    if (!target || !target->firmware || *target->firmware < Mixer::v5_FW_MIN_VERSION)
        return hardware->sendMix(toMixerID, mix, 2);
    Mixer withMix = *target;
    withMix.mix = mix;
    const bool mapTaken = hardware->sendChannelMap(withMix, 1);
    // The group byte is the mixer's as the session knows it.
    if (!(hardware->new_sendMix(withMix, mix, 2) && mapTaken))
        return false;
    runAfter(this, lightRefreshDelay,
             [this, toMixerID] { (void)intent_steps::sendAction(*this, toMixerID, ActionBytes::REFRESH_LEDS, 1); });
    return true;
}

// A stop the network did not take is owed, or the mixer would go on
// flashing; a start it did not take is only said not sent.
bool Coordinator::identifyMixer(const Mixer& mixer, bool on)
{
    const OwedToHardware::Setting stop{Parameters::ACTIONBYTE, ActionBytes::IDENTIFY_MODE_OFF, 2};
    if (!on) {
        intent_steps::touch(*this, mixer.id);
        const bool taken = sendControlOwingIt(mixer.id, ControlSlot::identify, stop);
        if (!taken)
            notify(MixerUpdated{mixer.id});
        return taken;
    }
    const bool taken = intent_steps::sendAction(*this, mixer.id, ActionBytes::IDENTIFY_MODE_ON, 2);
    // Flashing again: a new stop follows.
    if (taken)
        owedToMixers_.settleControl(mixer.id, ControlSlot::identify, stop, true);
    return taken;
}

// A mixer that never got the command keeps its mix, and so does the session.
bool Coordinator::zeroOutMix(const Mixer& mixer)
{
    if (!intent_steps::sendAction(*this, mixer.id, ActionBytes::BLANK_PRESET, 2))
        return false;
    intent_steps::storeMixer(*this, mixer);
    return true;
}

} // namespace kestrow
