#pragma once

#include "model/Mixer.h"

namespace kestrow {

// A rename of a mixer has been confirmed. Called on the main thread.
class RenamesMixerDelegate {
public:
    virtual ~RenamesMixerDelegate() = default;

    virtual void mixerNameChanged(const Mixer& mixer) = 0;
};

} // namespace kestrow
