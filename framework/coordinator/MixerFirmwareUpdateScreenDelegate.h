#pragma once

#include "coordinator/MixerFirmwareUpdateScreenState.h"

namespace kestrow {

// The firmware install screen reports each new state before it acts on it.
class MixerFirmwareUpdateScreenDelegate {
public:
    virtual ~MixerFirmwareUpdateScreenDelegate() = default;

    virtual void stateChanged(MixerFirmwareUpdateScreenState state) = 0;
};

} // namespace kestrow
