#include "coordinator/KestrowSystem.h"

#include "coordinator/PeerMessaging.h"

#include "persistence/StoreWorker.h"
#include "persistence/SessionDataController.h"
#include "persistence/SessionRecord.h"

#include <QStandardPaths>

namespace kestrow {

QString SystemSettings::programDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

KestrowSystem::KestrowSystem(SystemSettings settings) : settings_(std::move(settings))
{
    folderLock_ = std::make_unique<DataFolderLock>(settings_.dataFolder);
    userDefaults_ = settings_.userDefaultsFile ? std::make_unique<UserDefaults>(*settings_.userDefaultsFile)
                                               : std::make_unique<UserDefaults>();
    // Never loaded, nor written, without the folder's lock.
    store_ = std::make_unique<SqliteStore>(settings_.dataFolder, StoreSchema::migrations(),
                                           SqliteStore::defaultBusyTimeout,
                                           [lock = folderLock_.get()] { return lock->take(); });
    workspace_ = std::make_unique<WorkspaceController>(WorkspaceController::DataControllers::onStore(*store_),
                                                       *userDefaults_);
    autoSave_ = std::make_unique<AutoSaveController>(
        [workspace = workspace_.get()](const auto& queue) { workspace->withSessionToStore(queue); },
        std::make_shared<SessionDataController>(std::make_shared<StoreWorker<Session>>(*store_)),
        settings_.autoSavePeriod);
    network_ = std::make_unique<NetworkController>(*workspace_, settings_.link,
                                                   settings_.makePeerLink ? settings_.makePeerLink(*workspace_) : nullptr);
    link_ = std::make_unique<NetworkControllerLink>(*network_,
                                                    dynamic_cast<PeerMessaging*>(&network_->peerLink()));
    coordinator_ = std::make_unique<Coordinator>(
        *workspace_, link_.get(),
        [autoSave = autoSave_.get(), workspace = workspace_.get()](bool on) {
            autoSave->setShouldAutoSave(on && workspace->isSessionPopulated());
        },
        settings_.coordinator);
    // Queued to this thread; a call still queued goes with the store.
    QObject::connect(store_.get(), &SqliteStore::availabilityChanged, store_.get(),
                     [this](bool loaded) { storeAvailabilityChanged(loaded); });
}

void KestrowSystem::storeAvailabilityChanged(bool loaded)
{
    if (!loaded) {
        storeWasUnavailable_ = true;
        return;
    }
    if (!storeWasUnavailable_)
        return;
    if (!workspace_->areGlobalSettingsRead())
        workspace_->loadGlobalSettings();
    if (!workspace_->isSessionPopulated())
        workspace_->loadSession();
}

KestrowSystem::~KestrowSystem()
{
    firmwareInstall_.reset();
    coordinator_.reset();
    link_.reset();
    network_.reset();
    autoSave_.reset();
    workspace_.reset();
    store_.reset();
    userDefaults_.reset();
    folderLock_.reset();
}

FirmwareInstallLink& KestrowSystem::firmwareInstall()
{
    if (!firmwareInstall_)
        firmwareInstall_ = std::make_unique<FirmwareInstallLink>(*network_, settings_.link.address, settings_.link.port,
                                                                 settings_.firmwareServerUrl,
                                                                 settings_.firmwareInstall);
    return *firmwareInstall_;
}

void KestrowSystem::releaseFirmwareInstall()
{
    firmwareInstall_.reset();
}

} // namespace kestrow
