#pragma once

#include "model/InputChannel.h"

namespace kestrow {

// The hub's channel table: a channel was renamed or its stereo link switched.
// Called on the main thread with the channel as the table has changed it.
class InputChannelsControllerDelegate {
public:
    virtual ~InputChannelsControllerDelegate() = default;

    virtual void inputChannelUpdated(const InputChannel& channel) = 0;
};

} // namespace kestrow
