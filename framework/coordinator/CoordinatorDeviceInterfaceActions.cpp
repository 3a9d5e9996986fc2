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
// the newest one every period in between. A value the network did not take
// is owed, the newest in the place of the older; the one let go of stands
// in the session as the mixer's, `hold` writing it there.
void sendContinuously(Coordinator& coordinator, std::uint8_t parameter, float level, std::uint16_t mixerID,
                      bool finished, std::function<void(Mixer&)> hold)
{
    intent_steps::touch(coordinator, mixerID);
    const std::uint8_t value = toByteValue(level);
    coordinator.userInterfaceContinuousUpdate(
        finished, [&coordinator, parameter, value, mixerID, finished, hold = std::move(hold)] {
            // Incoming levels must not pull the knob back while it is being turned.
            coordinator.setUserInteractionDebounceActive(true);
            const bool taken = coordinator.sendControlOwingIt(mixerID, parameter, {parameter, value, 1});
            if (!taken && finished)
                coordinator.holdOwedControl(mixerID, hold);
        });
}

// A button mode: commanded twice, stored as the surface changed it; owed as
// the latest of `slot` when the network did not take it.
void modeSelected(Coordinator& coordinator, const Mixer& mixer, std::uint8_t action, unsigned slot)
{
    coordinator.setUserInteractionDebounceActive(true);
    (void)coordinator.sendControlOwingIt(mixer.id, slot, {Parameters::ACTIONBYTE, action, 2});
    intent_steps::storeMixer(coordinator, mixer);
}

// A knob's level written where the mixer's report keeps it, and the knob with it.
void holdChannelKnob(Mixer& mixer, int index, const Mixer::Controls::ChannelKnob& knob)
{
    if (index < 0 || index >= static_cast<int>(mixer.mix.channels.size()))
        return;
    MixerChannel& channel = mixer.mix.channels[std::size_t(index)];
    switch (knob.control) {
    case ChannelKnobControl::volume:
        channel.volume.level = knob.level;
        break;
    case ChannelKnobControl::pan:
        channel.pan.level = knob.level;
        break;
    case ChannelKnobControl::width:
        channel.width.level = knob.level;
        break;
    }
    if (index < static_cast<int>(mixer.channelKnobs.size()))
        mixer.channelKnobs[std::size_t(index)] = knob;
}

void holdMasterKnob(Mixer& mixer, const Mixer::Controls::MasterKnob& knob)
{
    switch (knob.control) {
    case MasterKnobControl::masterVolume:
        mixer.mix.masterVolume.level = knob.level;
        break;
    case MasterKnobControl::auxVolume:
        mixer.mix.auxVolume.level = knob.level;
        break;
    case MasterKnobControl::intercomVolume:
        mixer.mix.intercomVolume.level = knob.level;
        break;
    }
    mixer.masterKnob = knob;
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
    sendContinuously(*this, parameter->rawValue, knob.level, mixerID, finished,
                     [index, knob](Mixer& mixer) { holdChannelKnob(mixer, index, knob); });
}

void Coordinator::masterKnobChanged(const Mixer::Controls::MasterKnob& knob, bool finished,
                                           std::uint16_t mixerID)
{
    sendContinuously(*this, Parameters::masterKnob(knob.control).rawValue, knob.level, mixerID, finished,
                     [knob](Mixer& mixer) { holdMasterKnob(mixer, knob); });
}

void Coordinator::volumeModeSelected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::VOLUME_MODE, ControlSlot::knobMode);
}

void Coordinator::panModeSelected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::PAN_MODE, ControlSlot::knobMode);
}

void Coordinator::widthModeSelected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::WIDTH_MODE, ControlSlot::knobMode);
}

void Coordinator::auxModeSelected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::AUX_MODE_ON, ControlSlot::auxMode);
}

void Coordinator::auxModeDeselected(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::AUX_MODE_OFF, ControlSlot::auxMode);
}

void Coordinator::intercomTxStarted(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::ICOM_MODE_ON, ControlSlot::intercom);
}

void Coordinator::intercomTxEnded(const Mixer& mixer)
{
    modeSelected(*this, mixer, ActionBytes::ICOM_MODE_OFF, ControlSlot::intercom);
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
