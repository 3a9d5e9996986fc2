#pragma once

#include "shell/AppLifecycle.h"
#include "shell/DeviceSplitView.h"
#include "shell/KeysFocus.h"
#include "shell/LaunchScreen.h"
#include "shell/ScreenAwake.h"
#include "shell/ShellDrawings.h"

#include <memory>

class QApplication;

namespace kestrow {

class KestrowSystem;

// What the program shows of a running system, made in the order of the start:
// the application's delegate registers with the coordinator and sets the look,
// then the launch screen opens and hands over to the split view.
class ApplicationShell {
public:
    // The calls the application's states make on one system.
    static SystemLifecycle lifecycleOf(KestrowSystem& system);

    struct Options {
        ShellDrawings drawings{};
        // The bottom screens of the split view's two stacks.
        ColumnScreens screens{};
        LaunchTiming launchTiming{};
        // The split view's own network monitor; empty: the platform's.
        DeviceSplitView::MonitorFactory makeMonitor{};
        QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
    };

    ApplicationShell(QApplication& application, SystemLifecycle system, Options options);
    ~ApplicationShell();

    ApplicationShell(const ApplicationShell&) = delete;
    ApplicationShell& operator=(const ApplicationShell&) = delete;

    // Opens the window; the launch animation starts with it.
    void show();

    AppLifecycle& appLifecycle() { return appLifecycle_; }
    LaunchScreen& window() { return *window_; }
    // Nullptr until the launch screen has presented it.
    DeviceSplitView* splitView() const;

private:
    Options options_;
    KeysFocus keysFocus_;
    ScreenAwake screenAwake_;
    AppLifecycle appLifecycle_;
    std::unique_ptr<LaunchScreen> window_;
};

} // namespace kestrow
