// The mixer settings screen: intercom and footswitch functions, volume group
// syncs, and the LED brightness, live while the slider moves and saved to the
// mixer's flash when it is let go.

#include "coordinator/Coordinator.h"

#include "coordinator/IntentSteps.h"

namespace kestrow {

namespace {

using Parameters = Mixer::SendablePacket::Parameters;
using ActionBytes = Mixer::SendablePacket::ActionBytes;

// The on/off settings return whether the command was taken and leave no debt when it was not.
// Brightness instead goes through sendControlOwingIt, with separate slots for the level and for
// the save command, so each can be owed without the other. Its work runs inside
// userInterfaceContinuousUpdate, which is told whether this is the final value.
constexpr int commandRepeats = 2;

} // namespace

bool Coordinator::intercomFunctionEnabled(const Mixer& mixer, bool enabled)
{
    return sendConfirmedAction(mixer, enabled ? ActionBytes::ENABLE_ICOM_SETTING : ActionBytes::DISABLE_ICOM_SETTING);
}

bool Coordinator::footswitchFunctionEnabled(const Mixer& mixer, bool enabled)
{
    return sendConfirmedAction(mixer, enabled ? ActionBytes::ENABLE_FOOTSWITCH_SETTING : ActionBytes::DISABLE_FOOTSWITCH_SETTING);
}

bool Coordinator::masterVolGroupSyncChanged(const Mixer& mixer, bool synced)
{
    // The group syncs are not confirmed by an information request.
    setUserInteractionDebounceActive(true);
    return intent_steps::sendAction(*this, mixer.id,
                                    synced ? ActionBytes::ENABLE_MASTER_VOL_GROUP_SYNC : ActionBytes::DISABLE_MASTER_VOL_GROUP_SYNC,
                                    commandRepeats);
}

bool Coordinator::auxVolGroupSyncChanged(const Mixer& mixer, bool synced)
{
    setUserInteractionDebounceActive(true);
    return intent_steps::sendAction(*this, mixer.id,
                                    synced ? ActionBytes::ENABLE_AUX_VOL_GROUP_SYNC : ActionBytes::DISABLE_AUX_VOL_GROUP_SYNC,
                                    commandRepeats);
}

// A drag step sends just the level, once. The final call also sends the save command and asks for
// the mixer's information. The closure holds its own copy of the mixer, so it does not depend on
// the caller's.
void Coordinator::brightnessLevelChanged(const Mixer& mixer, bool saveToFlash)
{
    intent_steps::touch(*this, mixer.id);
    userInterfaceContinuousUpdate(saveToFlash, [this, mixer, saveToFlash] {
        setUserInteractionDebounceActive(true);
        const std::uint8_t level = mixer.brightnessLevel;
        const bool taken =
            sendControlOwingIt(mixer.id, Parameters::BRIGHTNESSBYTE, {Parameters::BRIGHTNESSBYTE, level, 1});
        if (!saveToFlash)
            return;
        // The save command carries no level of its own, so the level has to go out first.
        const bool saved =
            sendControlOwingIt(mixer.id, ControlSlot::brightnessSaved,
                               {Parameters::ACTIONBYTE, ActionBytes::SAVE_BRIGHTNESS_LEVEL, commandRepeats});
        // The session takes the new level here only if one of the two sends was refused, so that
        // it shows what is still owed.
        if (!taken || !saved)
            holdOwedControl(mixer.id, [level](Mixer& held) { held.brightnessLevel = level; });
        // Asked for even after a refused send, unlike in sendConfirmedAction.
        scheduleMixerInfoRequest(mixer);
    });
}

} // namespace kestrow
