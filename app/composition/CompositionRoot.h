#pragma once

#include "coordinator/KestrowSystem.h"
#include "shell/ApplicationShell.h"
#include "shell/ScreenFactory.h"

#include <memory>

class QApplication;

namespace kestrow {

// Where the program is put together: the one system first, then the shell,
// whose two columns get their screens from `screens`, each made with the
// system it shows. Taken down the other way round: the shell and every screen
// (also those waiting for deleteLater) before the system they observe.
// GUI thread only, after the QApplication.
class CompositionRoot {
public:
    CompositionRoot(QApplication& application, SystemSettings settings, std::unique_ptr<ScreenFactory> screens,
                    ApplicationShell::Options options);
    ~CompositionRoot();

    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    // Opens the window; from then on the store's troubles are said in alerts.
    void show();

    KestrowSystem& system() { return *system_; }
    ApplicationShell& shell() { return *shell_; }

private:
    std::unique_ptr<KestrowSystem> system_;
    std::unique_ptr<ScreenFactory> screens_;
    std::unique_ptr<ApplicationShell> shell_;
};

} // namespace kestrow
