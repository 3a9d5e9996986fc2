#pragma once

#include "shell/LaunchScreen.h"
#include "support/WaitFor.h"

#include <QCoreApplication>

#include <chrono>

namespace kestrow::test {

// Stops the launch's own clock once it has begun, so that what the test sees
// depends on the moments it picks, not on how fast the machine ran meanwhile.
[[nodiscard]] inline bool holdLaunch(LaunchScreen& screen)
{
    if (!waitFor([&] { return screen.mainView() != nullptr; }))
        return false;
    if (screen.timeline()->state() == QAbstractAnimation::Running)
        screen.timeline()->pause();
    return true;
}

// The held launch as it is `elapsed` after its first step, painted.
inline void showLaunchAt(LaunchScreen& screen, std::chrono::milliseconds elapsed)
{
    screen.timeline()->setCurrentTime(int(elapsed.count()));
    QCoreApplication::processEvents();
}

} // namespace kestrow::test
