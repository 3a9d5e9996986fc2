#pragma once

#include "model/Mixer.h"

#include <optional>

namespace kestrow {

// What the detail column's bottom screen offers the device list: the mixer a
// user opened, or none (the screen's empty state). The composition root hands
// the device list the detail screen it made.
class MixerDetail {
public:
    virtual ~MixerDetail() = default;

    virtual void showMixer(const std::optional<Mixer>& mixer) = 0;
};

} // namespace kestrow
