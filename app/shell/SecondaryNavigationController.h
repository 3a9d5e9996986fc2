#pragma once

#include "shell/NavigationController.h"

namespace kestrow {

// The split view's detail stack: the mixer control surface lives at its bottom.
class SecondaryNavigationController final : public NavigationController {
    Q_OBJECT
public:
    using NavigationController::NavigationController;
};

} // namespace kestrow
