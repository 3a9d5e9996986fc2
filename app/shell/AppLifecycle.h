#pragma once

#include "coordinator/PlatformHost.h"

#include <QObject>

#include <functional>

class QApplication;

namespace kestrow {

class ScreenAwake;

// What the application's life cycle asks of the running system.
struct SystemLifecycle {
    // Registers the application's own delegate with the coordinator (nullptr: unregisters).
    std::function<void(PlatformHost*)> registerPlatformDelegate{};
    // Stores the session when autosave is on at that moment.
    std::function<void()> saveCurrentSession{};
    std::function<void()> startNetworking{};
    std::function<void()> stopNetworking{};
};

// The application's delegate: registers with the coordinator at launch, sets the
// global look, and turns the application's states into calls on the system:
// losing focus saves (while autosave is on), hiding stops the link, showing
// starts it again. Quitting needs nothing here: the coordinator saves then.
// GUI thread only.
class AppLifecycle final : public QObject, public PlatformHost {
    Q_OBJECT
public:
    AppLifecycle(SystemLifecycle system, ScreenAwake& screenAwake, QObject* parent = nullptr);
    ~AppLifecycle() override;

    // Registers, sets the look, and follows the application's state from now on.
    bool didFinishLaunching(QApplication& application);

    // The look every widget made afterwards takes.
    static void configureAppearance(QApplication& application);

    // The application's state changes, as the platform reports them.
    void applicationStateChanged(Qt::ApplicationState state);

    void setIdleTimerDisabled(bool disabled) override;

private:
    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();

    SystemLifecycle system_;
    ScreenAwake& screenAwake_;
    Qt::ApplicationState state_ = Qt::ApplicationActive;
    bool inBackground_ = false;
};

} // namespace kestrow
