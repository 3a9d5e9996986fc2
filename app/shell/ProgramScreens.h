#pragma once

#include "shell/ScreenFactory.h"

namespace kestrow {

// The program's own screens. The device list and the control surface are made
// here as they come; until then each column keeps its empty state.
class ProgramScreens final : public ScreenFactory {
public:
    QWidget* makePrimaryScreen(KestrowSystem&) override { return nullptr; }
    QWidget* makeSecondaryScreen(KestrowSystem&) override { return nullptr; }
};

} // namespace kestrow
