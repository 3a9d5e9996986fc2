// The lockouts screen's switches: each one action byte to the mixer, then a
// request for the mixer's information, whose answer brings its real lockouts.

#include "coordinator/Coordinator.h"

#include "coordinator/IntentSteps.h"

namespace kestrow {

namespace {

using ActionBytes = Mixer::SendablePacket::ActionBytes;

// Discrete mixer commands go out twice.
constexpr int commandRepeats = 2;

} // namespace

void Coordinator::sendConfirmedAction(const Mixer& mixer, std::uint8_t action)
{
    setUserInteractionDebounceActive(true);
    intent_steps::sendAction(*this, mixer.id, action, commandRepeats);
    scheduleMixerInfoRequest(mixer);
}

void Coordinator::panButtonLockout(const Mixer& mixer, bool locked)
{
    sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_PAN : ActionBytes::UNLOCK_PAN);
}

void Coordinator::auxButtonLockout(const Mixer& mixer, bool locked)
{
    sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_AUX : ActionBytes::UNLOCK_AUX);
}

void Coordinator::presetButtonLockout(const Mixer& mixer, bool locked)
{
    sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_PRESET : ActionBytes::UNLOCK_PRESET);
}

void Coordinator::intercomButtonLockout(const Mixer& mixer, bool locked)
{
    sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_INTERCOM : ActionBytes::UNLOCK_INTERCOM);
}

void Coordinator::presetWriteProtect(const Mixer& mixer, int preset, bool writeProtected)
{
    setUserInteractionDebounceActive(true);
    struct Bytes {
        std::uint8_t lock;
        std::uint8_t unlock;
    };
    static constexpr Bytes presets[] = {
        {ActionBytes::LOCK_PRESET_1, ActionBytes::UNLOCK_PRESET_1},
        {ActionBytes::LOCK_PRESET_2, ActionBytes::UNLOCK_PRESET_2},
        {ActionBytes::LOCK_PRESET_3, ActionBytes::UNLOCK_PRESET_3},
        {ActionBytes::LOCK_PRESET_4, ActionBytes::UNLOCK_PRESET_4},
    };
    if (preset < 1 || preset > 4)
        return;
    const Bytes& bytes = presets[preset - 1];
    sendConfirmedAction(mixer, writeProtected ? bytes.lock : bytes.unlock);
}

void Coordinator::channelKnobsLockout(const Mixer& mixer, bool locked)
{
    sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_CHANNEL_KNOBS : ActionBytes::UNLOCK_CHANNEL_KNOBS);
}

void Coordinator::masterKnobLockout(const Mixer& mixer, bool locked)
{
    sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_MASTER_KNOB : ActionBytes::UNLOCK_MASTER_KNOB);
}

void Coordinator::advancedFunctionsLockout(const Mixer& mixer, bool locked)
{
    sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_ADVANCED_FUNCTIONS : ActionBytes::UNLOCK_ADVANCED_FUNCTIONS);
}

void Coordinator::scheduleMixerInfoRequest(const Mixer& mixer)
{
    // Every call asks once more: nothing is merged, so each switch is confirmed.
    watchQueue_.asyncAfter(timing_.mixerInfoRequestDelay, [this, id = mixer.id] {
        intent_steps::sendAction(*this, id, ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST, commandRepeats);
    });
}

} // namespace kestrow
