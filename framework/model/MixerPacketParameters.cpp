/*
 * Turns a channel knob's index and current control into the parameter byte of a packet, with one
 * lookup path per control.
 */
#include "model/MixerPacketParameters.h"

#include "model/Hub.h"
#include "model/ModelLog.h"

namespace kestrow {

std::optional<MixerPacketParameters> MixerPacketParameters::channelKnob(int knobIndex, ChannelKnobControl control,
                                                                        std::optional<Firmware> firstHubFirmware)
{
    // Checked before any arithmetic, since a larger index would run into the next block of codes:
    // volume 16 would be MASTERVOL.
    if (knobIndex < 0 || knobIndex > 15) {
        qCWarning(modelLog) << "No channel knob" << knobIndex << "on a mixer; parameter not formed";
        return std::nullopt;
    }
    int parameter = 0;
    switch (control) {
    case ChannelKnobControl::volume:
        parameter = CH1VOL + knobIndex;
        break;
    case ChannelKnobControl::pan:
        parameter = panOffset + knobIndex;
        break;
    case ChannelKnobControl::width:
        // On an older hub knobs 6 and 7 both give 34 + 3 = 37 (WIDTH4). Otherwise knob 7 gives 41
        // (WIDTH8) and knob 8 jumps to 48 (WIDTH9).
        if (firstHubFirmware && *firstHubFirmware < Hub::v5_FW_MIN_VERSION)
            parameter = widthLowerOffset + knobIndex / 2;
        else if (knobIndex < 8)
            parameter = widthLowerOffset + knobIndex;
        else
            parameter = widthUpperOffset + (knobIndex - 8);
        break;
    }
    return MixerPacketParameters(static_cast<std::uint8_t>(parameter));
}

} // namespace kestrow
