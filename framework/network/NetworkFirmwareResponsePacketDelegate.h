#pragma once

#include "model/Mixer.h"

#include <cstdint>

namespace kestrow {

// What the firmware install screen hears from the mixers during a transfer.
// Called on the thread that runs the receive filter.
class NetworkFirmwareResponsePacketDelegate {
public:
    virtual ~NetworkFirmwareResponsePacketDelegate() = default;

    // The mixer sent a completion code; `mixer` is the session's record, unchanged.
    virtual void mixerCompletedFirmwareUpdate(bool success, const Mixer& mixer) = 0;
    // `mixer` (the session's record) wants data packet `sequence` again.
    virtual void mixerMissedSequence(std::uint16_t sequence, const Mixer& mixer) = 0;
};

} // namespace kestrow
