#pragma once

namespace kestrow {

// What the application's own delegate does for the coordinator.
class PlatformHost {
public:
    virtual ~PlatformHost() = default;

    // True keeps the screen from dimming or locking.
    virtual void setIdleTimerDisabled(bool disabled) = 0;
};

} // namespace kestrow
