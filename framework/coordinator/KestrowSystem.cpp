/*
 * Assembles a running system in two stages and dismantles it in an explicit order. The constructor
 * makes the folder lock, the user defaults, the store and the workspace, then a startup object
 * that calls start() after the store has been read. start() builds autosave, the network, its link
 * and the coordinator, handing them pointers or references to earlier parts. The firmware install
 * link is made later, on demand, over the running network.
 */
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
    // Never loaded, nor written, without the folder's lock; never written
    // over what another copy stored there while this one could not write.
    store_ = std::make_unique<SqliteStore>(
        settings_.dataFolder, StoreSchema::migrations(), SqliteStore::defaultBusyTimeout,
        [lock = folderLock_.get()] { return lock->take(); },
        [this](StoreContext& context, const std::function<void()>& supersede) {
            // workspace_ is still null while the store is being constructed, so the lambda
            // captures `this` and looks it up when called; it must not run before the next
            // statement is done.
            return workspace_->takeOverStore(context, supersede);
        });
    workspace_ = std::make_unique<WorkspaceController>(WorkspaceController::DataControllers::onStore(*store_),
                                                       *userDefaults_);
    startup_ = std::make_unique<StartAfterStoreRead>(*store_, *workspace_, [this] { start(); });
}

void KestrowSystem::start()
{
    // Held since before the read: no other copy can have stored since.
    if (folderLock_->isHeld())
        workspace_->forgetWhatWasRead();
    autoSave_ = std::make_unique<AutoSaveController>(
        [workspace = workspace_.get()](const auto& queue) { workspace->withSessionToStore(queue); },
        std::make_shared<SessionDataController>(std::make_shared<StoreWorker<Session>>(*store_, WrittenAs::session())),
        settings_.autoSavePeriod);
    network_ = std::make_unique<NetworkController>(*workspace_, settings_.link,
                                                   settings_.makePeerLink ? settings_.makePeerLink(*workspace_) : nullptr);
    // A peer link that is not a PeerMessaging casts to null, and NetworkControllerLink then uses
    // its standalone messages.
    link_ = std::make_unique<NetworkControllerLink>(*network_,
                                                    dynamic_cast<PeerMessaging*>(&network_->peerLink()));
    coordinator_ = std::make_unique<Coordinator>(
        *workspace_, link_.get(), [autoSave = autoSave_.get()](bool on) { autoSave->setShouldAutoSave(on); },
        settings_.coordinator);
}

KestrowSystem::~KestrowSystem()
{
    // Its destructor still uses the network's socket and decoder filter, so it goes before
    // network_.
    firmwareInstall_.reset();
    coordinator_.reset();
    link_.reset();
    network_.reset();
    autoSave_.reset();
    startup_.reset();
    // The store's last writes may take in what another copy stored: into a
    // workspace that is still there.
    store_.reset();
    workspace_.reset();
    userDefaults_.reset();
    // Last, because the store's lock callback holds a raw pointer to it.
    folderLock_.reset();
}

FirmwareInstallLink& KestrowSystem::firmwareInstall()
{
    // Making the link dereferences network_, so the system must have started. Repeated asks return
    // the same link until it is released.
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
