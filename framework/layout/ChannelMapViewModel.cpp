/*
 * Builds the default slot list from one snapshot of the session, matching channels to knobs by
 * position and marking the first slot as selected.
 */
#include "layout/ChannelMapViewModel.h"

namespace kestrow {

ChannelMapViewModel ChannelMapViewModel::withDefaultMapping(const Hub& /*hub*/, const SessionSource& sessions)
{
    // Holding the snapshot keeps the vector that channels refers to alive.
    const std::shared_ptr<const Session> session = sessions.sessionSnapshot();
    const std::vector<InputChannel>& channels = session->inputChannels;
    ChannelMapViewModel model;
    for (int i = 0; i < kKnobCount; ++i) {
        Slot& slot = model.channelSlots[static_cast<size_t>(i)];
        slot.knobNumber = i + 1;
        const InputChannel channel = static_cast<size_t>(i) < channels.size() ? channels[static_cast<size_t>(i)] : InputChannel{};
        slot.name = channel.name ? *channel.name : QStringLiteral("CH %1").arg(channel.channelNumber);
        // Set for knobs beyond the session's last channel too.
        slot.isPopulated = true;
    }
    model.channelSlots.front().isSelected = true;
    return model;
}

} // namespace kestrow
