/*
 * Puts the visible program together around a set of system calls. The constructor relies on the
 * order of the members: screenAwake_ is made before appLifecycle_, which refers to it, and the
 * window comes last, so it is also destroyed first.
 */
#include "shell/ApplicationShell.h"

#include "coordinator/KestrowSystem.h"
#include "shell/ScreenRoom.h"

#include <QApplication>
#include <QSize>

namespace kestrow {

SystemLifecycle ApplicationShell::lifecycleOf(KestrowSystem& system)
{
    // The functions hold the system by reference. It must outlive the shell, whose AppLifecycle
    // still calls one of them while being destroyed.
    return SystemLifecycle{
        .registerPlatformDelegate =
            [&system](PlatformHost* delegate) { system.coordinator().setPlatformHost(delegate); },
        .saveCurrentSession = [&system] { system.autoSave().saveCurrentSession(); },
        .startNetworking = [&system] { system.network().startNetworking(); },
        .stopNetworking = [&system] { system.network().stopNetworking(); },
    };
}

ApplicationShell::ApplicationShell(QApplication& application, SystemLifecycle system, Options options)
    : options_(std::move(options)),
      keysFocus_(application),
      screenAwake_(options_.screenSaverService),
      appLifecycle_(std::move(system), screenAwake_)
{
    // Runs before any window is made, so that the widgets take the new palettes from the start.
    appLifecycle_.didFinishLaunching(application);
    window_ = std::make_unique<LaunchScreen>(
        options_.drawings.jackLogo,
        [this] { return std::make_unique<DeviceSplitView>(options_.drawings, options_.screens, options_.makeMonitor); },
        options_.launchTiming);
    window_->setWindowTitle(QStringLiteral("Kestrow"));
    // A screen smaller than that has the window as large as its room there.
    window_->resize(QSize(1024, 768).boundedTo(screen_room::insideRoom(*window_)));
}

ApplicationShell::~ApplicationShell() = default;

void ApplicationShell::show()
{
    window_->show();
}

DeviceSplitView* ApplicationShell::splitView() const
{
    return qobject_cast<DeviceSplitView*>(window_->mainView());
}

} // namespace kestrow
