#pragma once

#include "coordinator/KestrowSystem.h"
#include "shell/ApplicationShell.h"
#include "shell/ScreenFactory.h"

#include <QStringList>

#include <memory>

class QApplication;

namespace kestrow {

class KeysFocus;
class StoreWaitWindow;

// Where the program is put together: the one system first, then, once the
// system has read its store and started, the shell, whose two columns get
// their screens from `screens`, each made with the system it shows. While the
// system waits for its store, a window says why and offers to quit. Taken
// down the other way round: the shell and every screen (also those waiting
// for deleteLater) before the system they observe.
// GUI thread only, after the QApplication.
class CompositionRoot {
public:
    CompositionRoot(QApplication& application, SystemSettings settings, std::unique_ptr<ScreenFactory> screens,
                    ApplicationShell::Options options);
    ~CompositionRoot();

    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    // Opens the program's window once the system has started, and the
    // waiting window while it waits for its store; from then on the store's
    // troubles are said in alerts.
    void show();

    KestrowSystem& system() { return *system_; }
    // There once the system has started.
    bool hasShell() const { return shell_ != nullptr; }
    ApplicationShell& shell() { return *shell_; }
    // The window shown while the system waits for its store; none before a
    // reason to wait is known, and once the system has started.
    StoreWaitWindow* waitWindow() const { return waitWindow_.get(); }

private:
    void systemStarted();
    void systemWaits(const QString& reason);

    QApplication& application_;
    ApplicationShell::Options options_;
    std::unique_ptr<KestrowSystem> system_;
    std::unique_ptr<ScreenFactory> screens_;
    std::unique_ptr<ApplicationShell> shell_;
    std::unique_ptr<StoreWaitWindow> waitWindow_;
    // Marks the keys in the waiting window, until the shell marks them.
    std::unique_ptr<KeysFocus> waitKeys_;
    QStringList movedAside_;   // notices said at the start, for the program's window
    bool shown_ = false;
};

} // namespace kestrow
