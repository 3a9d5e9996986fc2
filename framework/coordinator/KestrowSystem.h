#pragma once

#include "coordinator/FirmwareInstallLink.h"
#include "coordinator/Coordinator.h"
#include "coordinator/NetworkControllerLink.h"
#include "coordinator/StartAfterStoreRead.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"
#include "network/NetworkController.h"
#include "network/PeerLink.h"
#include "persistence/AutoSaveController.h"
#include "persistence/SqliteStore.h"
#include "persistence/DataFolderLock.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrow {

// Everything one system is made from. The program takes the defaults with its
// data folder; tests and benchmarks shorten the periods and pick a port.
struct SystemSettings {
    // The folder of the store "KestrowModel.sqlite".
    QString dataFolder;
    // The one-time flags in an INI file of their own; none: the program's QSettings.
    std::optional<QString> userDefaultsFile;
    // The hardware link: destination, port, pacing, heartbeats, decoder
    // settings and the reachability factory (`makeMonitor`).
    NetworkController::Settings link;
    // The firmware server's firmware folder, which the firmware downloads read.
    QUrl firmwareServerUrl{QString::fromLatin1(NetworkRequirement::defaultFirmwareServerUrl)};
    // The firmware install's send queue and transfer periods.
    FirmwareInstallLink::Settings firmwareInstall;
    // The coordinator's periods and clock.
    CoordinatorTiming coordinator;
    std::chrono::milliseconds autoSavePeriod = AutoSaveController::defaultPeriod;
    // The link to the other copies, made with the session it reads; none: this
    // copy is the server alone. A link that is also a PeerMessaging carries
    // the coordinator's changes to the other copies and brings theirs back.
    std::function<std::unique_ptr<PeerLink>(const SessionSource& sessions)> makePeerLink;

    // The user's application data folder.
    static QString programDataFolder();
};

// One whole system: the store, the workspace that owns the session, autosave,
// the hardware link (and the peer link inside it), the coordinator and, while
// a screen holds it, the firmware install link, wired
// to each other and to nothing else. Every reader of the session is handed the
// workspace; nothing is process-wide, so two systems can run in one process,
// each on its own store and port.
//
// Make and destroy it on the main thread, after the QCoreApplication. It
// first reads the stored settings and session (startup()); only then does it
// make autosave, the link and the coordinator, so that nothing is sent,
// published or saved on a store not yet read. While the store cannot be read
// it waits and says why (startup().waiting()); quitting then writes nothing.
// autoSave(), network() and coordinator() are there once it has started.
//
// It holds its data folder for its life: a second system on the same folder
// throws DataFolderInUse before it reads or writes anything.
class KestrowSystem {
public:
    explicit KestrowSystem(SystemSettings settings);
    // Takes the parts down in reverse: a firmware install link still held and
    // the coordinator first; the store before the workspace, whose session its
    // last writes may still take what another copy stored into.
    ~KestrowSystem();

    KestrowSystem(const KestrowSystem&) = delete;
    KestrowSystem& operator=(const KestrowSystem&) = delete;

    const SystemSettings& settings() const { return settings_; }
    UserDefaults& userDefaults() { return *userDefaults_; }
    SqliteStore& store() { return *store_; }
    WorkspaceController& workspace() { return *workspace_; }
    const WorkspaceController& workspace() const { return *workspace_; }
    // The read of the store that comes before everything else: why it waits,
    // and when the system has started.
    StartAfterStoreRead& startup() { return *startup_; }
    bool hasStarted() const { return startup_->hasStarted(); }
    AutoSaveController& autoSave() { return *autoSave_; }
    NetworkController& network() { return *network_; }
    Coordinator& coordinator() { return *coordinator_; }

    // The firmware install link, made at the first ask and kept until it is
    // released: an install screen asks when it opens and releases when it
    // closes. One at a time; the system takes a link still held down before
    // the network.
    FirmwareInstallLink& firmwareInstall();
    void releaseFirmwareInstall();
    bool holdsFirmwareInstall() const { return firmwareInstall_ != nullptr; }

private:
    // Makes the parts that act on the session, once it is read.
    void start();

    const SystemSettings settings_;
    // In the order they are made; destroyed the other way round, but for the
    // store and the workspace.
    std::unique_ptr<DataFolderLock> folderLock_;
    std::unique_ptr<UserDefaults> userDefaults_;
    std::unique_ptr<SqliteStore> store_;
    std::unique_ptr<WorkspaceController> workspace_;
    std::unique_ptr<StartAfterStoreRead> startup_;
    std::unique_ptr<AutoSaveController> autoSave_;
    std::unique_ptr<NetworkController> network_;
    std::unique_ptr<NetworkControllerLink> link_;
    std::unique_ptr<Coordinator> coordinator_;
    std::unique_ptr<FirmwareInstallLink> firmwareInstall_;
};

} // namespace kestrow
