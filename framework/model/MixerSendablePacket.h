#pragma once

#include "model/MixerActionBytes.h"
#include "model/MixerPacketParameters.h"

namespace kestrow {

// The byte vocabulary of packets sent to mixers.
struct MixerSendablePacket {
    using Parameters = MixerPacketParameters;
    using ActionBytes = MixerActionBytes;
};

} // namespace kestrow
