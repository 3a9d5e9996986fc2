#pragma once

#include "coordinator/KestrowAppDelegate.h"
#include "coordinator/NetworkControllerLink.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"
#include "network/NetworkController.h"
#include "peer/BonjourController.h"
#include "persistence/AutoSaveController.h"
#include "persistence/CoreDataService.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace kestrow {

// One copy of the application without screens: store, workspace, hardware
// link with its peer link, coordinator and autosave, on a folder of its own.
class HeadlessNode {
public:
    struct Options {
        QString dataFolder;
        QHostAddress address = QHostAddress::Broadcast;
        std::uint16_t port = 6970;
        QString serviceType;   // the peer service's, unless given
        std::chrono::milliseconds searchPeriod{6000};
        std::optional<QString> deviceName;
        std::chrono::milliseconds heartbeat{1000};
    };

    explicit HeadlessNode(const Options& options);
    ~HeadlessNode();

    // One command line of the control channel; the reply lines, "end" last.
    QStringList command(const QString& line);

private:
    QStringList dump() const;

    std::unique_ptr<UserDefaults> userDefaults_;
    std::unique_ptr<CoreDataService> store_;
    std::unique_ptr<WorkspaceController> workspace_;
    std::unique_ptr<AutoSaveController> autoSave_;
    BonjourController* peers_ = nullptr;   // owned by network_
    std::unique_ptr<NetworkController> network_;
    std::unique_ptr<NetworkControllerLink> link_;
    std::unique_ptr<KestrowAppDelegate> coordinator_;
};

} // namespace kestrow
