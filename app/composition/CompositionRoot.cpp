#include "composition/CompositionRoot.h"

#include "composition/StoreProblemAlerts.h"

#include <QApplication>

namespace kestrow {

CompositionRoot::CompositionRoot(QApplication& application, SystemSettings settings,
                                 std::unique_ptr<ScreenFactory> screens, ApplicationShell::Options options)
    // Starts the link and the loading of the session.
    : system_(std::make_unique<KestrowSystem>(std::move(settings))),
      screens_(std::move(screens))
{
    options.screens = ColumnScreens{
        .primary = [this] { return screens_->makePrimaryScreen(*system_); },
        .secondary = [this] { return screens_->makeSecondaryScreen(*system_); },
    };
    shell_ = std::make_unique<ApplicationShell>(application, ApplicationShell::lifecycleOf(*system_),
                                                std::move(options));
}

CompositionRoot::~CompositionRoot()
{
    shell_.reset();
    // Screens handed to deleteLater still observe the coordinator.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    screens_.reset();
    system_.reset();
}

void CompositionRoot::show()
{
    shell_->show();
    showStoreProblems(system_->store(), shell_->window());
}

} // namespace kestrow
