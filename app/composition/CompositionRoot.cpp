#include "composition/CompositionRoot.h"

#include "composition/StoreProblemAlerts.h"
#include "composition/StoreWaitWindow.h"
#include "shell/AppLifecycle.h"
#include "shell/KeysFocus.h"

#include <QApplication>

namespace kestrow {

CompositionRoot::CompositionRoot(QApplication& application, SystemSettings settings,
                                 std::unique_ptr<ScreenFactory> screens, ApplicationShell::Options options)
    : application_(application),
      options_(std::move(options)),
      // Reads the store; the rest starts once it is read.
      system_(std::make_unique<KestrowSystem>(std::move(settings))),
      screens_(std::move(screens))
{
    options_.screens = ColumnScreens{
        .primary = [this] { return screens_->makePrimaryScreen(*system_); },
        .secondary = [this] { return screens_->makeSecondaryScreen(*system_); },
    };
    StartAfterStoreRead& startup = system_->startup();
    // A store put aside is told at the start, before the program's window exists.
    QObject::connect(&system_->store(), &SqliteStore::movedAside, &startup,
                     [this](const QString& notice) { movedAside_ << notice; });
    QObject::connect(&startup, &StartAfterStoreRead::waiting, &startup,
                     [this](const QString& reason) { systemWaits(reason); });
    QObject::connect(&startup, &StartAfterStoreRead::started, &startup, [this] { systemStarted(); });
}

CompositionRoot::~CompositionRoot()
{
    waitKeys_.reset();
    waitWindow_.reset();
    shell_.reset();
    // Screens handed to deleteLater still observe the coordinator.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    screens_.reset();
    system_.reset();
}

void CompositionRoot::show()
{
    shown_ = true;
    if (shell_) {
        systemStarted();
        return;
    }
    if (const QString reason = system_->startup().waitReason(); !reason.isEmpty())
        systemWaits(reason);
}

void CompositionRoot::systemWaits(const QString& reason)
{
    if (!shown_)
        return;
    if (!waitWindow_) {
        // Before the shell: the window takes the program's look itself.
        AppLifecycle::configureAppearance(application_);
        waitKeys_ = std::make_unique<KeysFocus>(application_);
        waitWindow_ = std::make_unique<StoreWaitWindow>([] { QCoreApplication::quit(); });
        waitWindow_->resize(640, 300);
    }
    waitWindow_->setReason(reason);
    waitWindow_->show();
}

void CompositionRoot::systemStarted()
{
    // The shell marks the keys from now on; one watcher at a time.
    waitKeys_.reset();
    if (!shell_)
        shell_ = std::make_unique<ApplicationShell>(application_, ApplicationShell::lifecycleOf(*system_),
                                                    std::move(options_));
    if (!shown_ || shell_->window().isVisible())
        return;
    shell_->show();
    showStoreProblems(system_->store(), shell_->window(), std::exchange(movedAside_, {}));
    waitWindow_.reset();
}

} // namespace kestrow
