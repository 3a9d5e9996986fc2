#pragma once

#include "coordinator/KestrowSystem.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "shell/ScreenFactory.h"

namespace kestrow {

// The program's own screens. The device list is made here as it comes; until
// then its column keeps its empty state.
class ProgramScreens final : public ScreenFactory {
public:
    QWidget* makePrimaryScreen(KestrowSystem&) override { return nullptr; }
    QWidget* makeSecondaryScreen(KestrowSystem& system) override
    {
        return new ControlSurfaceScreen(system.coordinator());
    }
};

} // namespace kestrow
