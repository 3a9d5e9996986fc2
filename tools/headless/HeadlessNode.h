#pragma once

#include "coordinator/KestrowSystem.h"
#include "peer/PeerLinkController.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrow {

// One copy of the application without screens: a whole system with its peer
// link on DNS-SD, on a data folder of its own, driven by command lines.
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
        // How far this copy's wall clock reads from the system's, as a user
        // who set the computer's clock would have it.
        std::chrono::milliseconds wallClockOffset{0};
    };

    // Throws DataFolderInUse while another copy holds the data folder. Tells
    // on standard error why it waits for the store, and when it has read it
    // and started; until then a command answers "error waiting for the
    // store" and a dump "role waiting".
    explicit HeadlessNode(const Options& options);

    // One command line of the control channel; the reply lines, "end" last.
    QStringList command(const QString& line);

private:
    QStringList dump() const;

    std::unique_ptr<KestrowSystem> system_;
    PeerLinkController* peers_ = nullptr;   // owned by system_, once started
};

} // namespace kestrow
