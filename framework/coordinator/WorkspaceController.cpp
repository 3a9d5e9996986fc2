#include "coordinator/WorkspaceController.h"

#include "coordinator/UserDefaults.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kestrow {

thread_local const WorkspaceController* WorkspaceController::changingOnThisThread_ = nullptr;

WorkspaceController::WorkspaceController(DataControllers controllers, UserDefaults& userDefaults)
    : controllers_(std::move(controllers)), userDefaults_(userDefaults)
{
    lifetime_->workspace = this;
    setSessionSource(this);
    loadGlobalSettings();
}

WorkspaceController::~WorkspaceController()
{
    {
        std::lock_guard lock(lifetime_->mutex);
        lifetime_->workspace = nullptr;
    }
    setSessionSource(nullptr);
}

void WorkspaceController::setDelegate(WorkspaceControllerDelegate* delegate)
{
    delegate_.set(delegate);
}

Session WorkspaceController::session() const
{
    if (changingOnThisThread_ == this)
        return session_;
    std::shared_lock lock(sessionLock_);
    return session_;
}

void WorkspaceController::setSession(Session session)
{
    modifySession([&](Session& held) { held = std::move(session); });
}

int WorkspaceController::totalNumOfInputChannels() const
{
    int total = 0;
    for (const Hub& hub : session().hubs)
        total += rawValue(hub.channelCount);
    return total;
}

std::optional<AppSettingsModel> WorkspaceController::globalSettings() const
{
    std::lock_guard lock(settingsLock_);
    return globalSettings_;
}

void WorkspaceController::setGlobalSettings(AppSettingsModel settings)
{
    std::lock_guard lock(settingsLock_);
    globalSettings_ = settings;
}

void WorkspaceController::loadGlobalSettings()
{
    // Arrives later on the main thread, as a fetch from the store would.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        whileAlive([](WorkspaceController& workspace) { workspace.finishSettingsLoad(std::nullopt); }),
        Qt::QueuedConnection);
}

void WorkspaceController::finishSettingsLoad(std::optional<AppSettingsModel> stored)
{
    const AppSettingsModel settings = stored.value_or(AppSettingsModel());
    setGlobalSettings(settings);
    delegate_.call([&](WorkspaceControllerDelegate& delegate) { delegate.didLoadGlobalSettings(settings); });
}

void WorkspaceController::loadSession(std::optional<QUuid>)
{
    createNewSession();
}

void WorkspaceController::populate(Session stored)
{
    for (auto number = static_cast<int>(stored.inputChannels.size()); number < Session::defaultInputChannelCount;
         ++number)
        stored.inputChannels.push_back(InputChannel{std::nullopt, ChannelMode::mono, number});
    if (stored.hubs.size() > static_cast<std::size_t>(Session::defaultHubCount))
        stored.hubs.resize(Session::defaultHubCount);
    setSession(std::move(stored));
    populated_ = true;
    delegate_.call([](WorkspaceControllerDelegate& delegate) { delegate.didPopulateSessionData(); });
}

void WorkspaceController::createNewSession()
{
    populated_ = true;
    delegate_.call([](WorkspaceControllerDelegate& delegate) { delegate.didPopulateSessionData(); });
}

bool WorkspaceController::saveSession(std::chrono::milliseconds)
{
    return false;
}

} // namespace kestrow
