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

// Each switch picks a lock or unlock byte and hands it to sendConfirmedAction, which sends it and
// schedules the information request only if the send was taken. The session is not written here,
// and a refused command is not recorded as owed: false is the only trace of it. True means that
// the command was taken, not that the mixer has already changed its lockout.
bool Coordinator::sendConfirmedAction(const Mixer& mixer, std::uint8_t action)
{
    setUserInteractionDebounceActive(true);
    if (!intent_steps::sendAction(*this, mixer.id, action, commandRepeats))
        return false;
    scheduleMixerInfoRequest(mixer);
    return true;
}

bool Coordinator::panButtonLockout(const Mixer& mixer, bool locked)
{
    return sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_PAN : ActionBytes::UNLOCK_PAN);
}

bool Coordinator::auxButtonLockout(const Mixer& mixer, bool locked)
{
    return sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_AUX : ActionBytes::UNLOCK_AUX);
}

bool Coordinator::presetButtonLockout(const Mixer& mixer, bool locked)
{
    return sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_PRESET : ActionBytes::UNLOCK_PRESET);
}

bool Coordinator::intercomButtonLockout(const Mixer& mixer, bool locked)
{
    return sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_INTERCOM : ActionBytes::UNLOCK_INTERCOM);
}

// Presets are numbered from 1. Any number outside 1 to 4 returns false with no command sent,
// although the debounce has been set by then.
bool Coordinator::presetWriteProtect(const Mixer& mixer, int preset, bool writeProtected)
{
    setUserInteractionDebounceActive(true);
    struct Bytes {
        std::uint8_t lock;
        std::uint8_t unlock;
    };
    // The row position is the preset number less one, so the order of the rows must stay: preset 3
    // reads presets[2].
    static constexpr Bytes presets[] = {
        {ActionBytes::LOCK_PRESET_1, ActionBytes::UNLOCK_PRESET_1},
        {ActionBytes::LOCK_PRESET_2, ActionBytes::UNLOCK_PRESET_2},
        {ActionBytes::LOCK_PRESET_3, ActionBytes::UNLOCK_PRESET_3},
        {ActionBytes::LOCK_PRESET_4, ActionBytes::UNLOCK_PRESET_4},
    };
    // Must come before the lookup, since 0 or 5 would index outside the table.
    if (preset < 1 || preset > 4)
        return false;
    const Bytes& bytes = presets[preset - 1];
    return sendConfirmedAction(mixer, writeProtected ? bytes.lock : bytes.unlock);
}

bool Coordinator::channelKnobsLockout(const Mixer& mixer, bool locked)
{
    return sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_CHANNEL_KNOBS : ActionBytes::UNLOCK_CHANNEL_KNOBS);
}

bool Coordinator::masterKnobLockout(const Mixer& mixer, bool locked)
{
    return sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_MASTER_KNOB : ActionBytes::UNLOCK_MASTER_KNOB);
}

bool Coordinator::advancedFunctionsLockout(const Mixer& mixer, bool locked)
{
    return sendConfirmedAction(mixer, locked ? ActionBytes::LOCK_ADVANCED_FUNCTIONS : ActionBytes::UNLOCK_ADVANCED_FUNCTIONS);
}

// Only the id is copied into the delayed call, because the caller's mixer may be gone by the time
// it runs. The result is dropped, so a request that is not taken is not repeated from here.
void Coordinator::scheduleMixerInfoRequest(const Mixer& mixer)
{
    // Every call asks once more: nothing is merged, so each switch is confirmed.
    watchQueue_.asyncAfter(timing_.mixerInfoRequestDelay, [this, id = mixer.id] {
        (void)intent_steps::sendAction(*this, id, ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST, commandRepeats);
    });
}

} // namespace kestrow
