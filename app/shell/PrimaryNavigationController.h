#pragma once

#include "shell/NavigationController.h"

namespace kestrow {

// The split view's primary stack: the device list lives at its bottom.
class PrimaryNavigationController final : public NavigationController {
    Q_OBJECT
public:
    using NavigationController::NavigationController;
};

} // namespace kestrow
