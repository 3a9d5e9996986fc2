#pragma once

class QWidget;

namespace kestrow {

class KestrowSystem;

// Makes the screens of one running system. Each screen is given what its
// contract takes (the coordinator first) from the system; the shell owns it
// from then on. A factory that makes nothing for a column leaves it its empty
// state.
class ScreenFactory {
public:
    virtual ~ScreenFactory() = default;

    // The bottom of the primary stack: the device list.
    virtual QWidget* makePrimaryScreen(KestrowSystem& system) = 0;
    // The bottom of the detail stack: the mixer control surface.
    virtual QWidget* makeSecondaryScreen(KestrowSystem& system) = 0;
};

} // namespace kestrow
