#pragma once

#include "model/Hub.h"

namespace kestrow {

// The hub screen's commands. Called on the main thread.
class HubInfoControllerDelegate {
public:
    virtual ~HubInfoControllerDelegate() = default;

    // Whether the network took the hub's settings with the identify byte.
    [[nodiscard]] virtual bool identifyingHub(const Hub& hub, bool on) = 0;
    // Pages of sixteen channels, counted from 0.
    virtual void metersPageChanged(int page) = 0;
};

} // namespace kestrow
