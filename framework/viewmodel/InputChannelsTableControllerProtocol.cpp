#include "viewmodel/InputChannelsTableControllerProtocol.h"

#include "coordinator/Coordinator.h"

namespace kestrow {

void InputChannelsTableControllerProtocol::startObserving()
{
    observers_.clear();
    observers_.observe(&coordinator_, &Coordinator::inputChannelChanged, [this](InputChannelUpdated change) {
        // Redrawing a row the user is typing in would pull the text away.
        if (coordinator_.userInteractionDebounceActive()) {
            waiting_.insert(change.channelNumber);
            return;
        }
        inputChannelChanged(change.channelNumber);
    });
    observers_.observe(&coordinator_, &Coordinator::userInteractionEnded, [this] { flushWaiting(); });
}

void InputChannelsTableControllerProtocol::stopObserving()
{
    observers_.clear();
    waiting_.clear();
}

void InputChannelsTableControllerProtocol::flushWaiting()
{
    // The flag may have been set again between the signal and this call.
    if (coordinator_.userInteractionDebounceActive())
        return;
    const std::set<int> channels = std::move(waiting_);
    waiting_.clear();
    for (const int channel : channels)
        inputChannelChanged(channel);
}

} // namespace kestrow
