// The control surface's intents: knobs, button modes, presets, whole mixes
// and knob sources become packets, session writes and announcements.

#include "coordinator/Coordinator.h"

#include "coordinator/IntentSteps.h"
#include "coordinator/PeerMessageSender.h"
#include "coordinator/SessionSets.h"
#include "model/LevelConversion.h"

namespace kestrow {

namespace {

using Parameters = Mixer::SendablePacket::Parameters;
using ActionBytes = Mixer::SendablePacket::ActionBytes;

// Knob drags go through the coalescer: the first and the last value at once,
// the newest one every period in between.
void sendContinuously(Coordinator& coordinator, std::uint8_t parameter, float level, std::uint16_t mixerID,
                      bool finished)
{
    intent_steps::touch(coordinator, mixerID);
    const std::uint8_t value = toByteValue(level);
    coordinator.userInterfaceContinuousUpdate(finished, [&coordinator, parameter, value, mixerID] {
        // Incoming levels must not pull the knob back while it is being turned.
        coordinator.setUserInteractionDebounceActive(true);
        if (HardwareControlHandlerProtocol* hardware = coordinator.hardwareController())
            hardware->send(parameter, value, mixerID, 1);
    });
}

// A button mode: commanded twice, stored as the surface changed it.
void modeSelected(Coordinator& coordinator, const Mixer& mixer, std::uint8_t action)
{
    coordinator.setUserInteractionDebounceActive(true);
    intent_steps::sendAction(coordinator, mixer.id, action, 2);
    intent_steps::storeMixer(coordinator, mixer);
}

} // namespace

void Coordinator::channelKnobChanged(const Mixer::Controls::ChannelKnob& knob, int index, bool finished,
                                            std::uint16_t mixerID)
{
    const std::vector<Hub> hubs = session().hubs;
    const std::optional<Firmware> firstHubFirmware = hubs.empty() ? std::nullopt : hubs.front().firmware;
    const std::optional<Parameters> parameter = Parameters::channelKnob(index, knob.control, firstHubFirmware);
    if (!parameter)
        return;
    sendContinuously(*this, parameter->rawValue, knob.level, mixerID, finished);
}

void Coordinator::masterKnobChanged(const Mixer::Controls::MasterKnob& knob, bool finished,
                                           std::uint16_t mixerID)
{
    sendContinuously(*this, Parameters::masterKnob(knob.control).rawValue, knob.level, mixerID, finished);
}

void Coordinator::volumeModeSelected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::VOLUME_MODE);
}

void Coordinator::panModeSelected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::PAN_MODE);
}

void Coordinator::widthModeSelected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::WIDTH_MODE);
}

void Coordinator::auxModeSelected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::AUX_MODE_ON);
}

void Coordinator::auxModeDeselected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::AUX_MODE_OFF);
}

void Coordinator::intercomTxStarted(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::ICOM_MODE_ON);
}

void Coordinator::intercomTxEnded(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::ICOM_MODE_OFF);
}

bool Coordinator::savePreset(int preset, std::uint16_t mixerID)
{
    const std::optional<std::uint8_t> action = ActionBytes::savePreset(preset);
    if (!action)
        return false;
    setUserInteractionDebounceActive(true);
    return intent_steps::sendAction(*this, mixerID, *action, 2);
}

bool Coordinator::recallPreset(int preset, std::uint16_t mixerID)
{
    // A recall changes the whole mix: the mixer's next report must be taken whole.
    const std::optional<std::uint8_t> action = ActionBytes::recallPreset(preset);
    if (!action)
        return false;
    return intent_steps::sendAction(*this, mixerID, *action, 2);
}

void Coordinator::wholeMixChanged(const Mixer& mixer)
{
    setUserInteractionDebounceActive(true);
    HardwareControlHandlerProtocol* hardware = hardwareController();
    const bool mixTaken = hardware && hardware->new_sendMix(mixer, mixer.mix, 2);
    // Before the store: the map is compared with the session's mixer.
    const bool mapTaken = hardware && hardware->sendChannelMap(mixer, 1);
    owedToMixers_.settle(mixer.id, OwedToHardware::mix, mixTaken && mapTaken);
    intent_steps::storeMixer(*this, mixer);
}

void Coordinator::mixerChannelSourcesChanged(const Mixer& mixer)
{
    setUserInteractionDebounceActive(true);
    HardwareControlHandlerProtocol* hardware = hardwareController();
    owedToMixers_.settle(mixer.id, OwedToHardware::sources, hardware && hardware->sendChannelMap(mixer, 1));
    // The record the other copies take carries the touch along.
    Mixer edited = mixer;
    edited.touched = true;
    intent_steps::inPeerOrder(*this, [&] {
        if (PeerMessageSender* peers = peerMessages())
            peers->sendMixer(edited);
        modifySession([&](Session& session) { session_sets::updateWith(session.mixers, edited); });
    });
    notify(MixerUpdated{mixer.id});
}

} // namespace kestrow
