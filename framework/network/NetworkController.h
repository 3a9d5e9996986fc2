#pragma once

#include "model/SessionSource.h"
#include "network/PeerLinkDelegate.h"
#include "network/HardwareHeartbeats.h"
#include "network/NetworkControllerDelegate.h"
#include "network/NetworkFilter.h"
#include "network/NetworkRequirement.h"
#include "network/NetworkScheduler.h"
#include "network/OwnEchoGuard.h"
#include "network/PeerLink.h"
#include "network/ReachabilityMonitor.h"
#include "network/RefusalLog.h"
#include "runtime/DelegateSlot.h"
#include "runtime/SerialQueue.h"
#include "runtime/TickTimer.h"

#include <QHostAddress>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

// Owns the hardware link: the broadcast UDP socket, the paced send scheduler on
// it, the packet decoder behind its receive filter, the peer link and the
// heartbeats. The socket is open exactly while a local network is reachable;
// opening it starts the decoder, the scheduler and the peer link, closing it
// stops them all, and the delegate hears of both.
//
// Threads: the socket, its reads, every open and close and the delegate's
// calls run on the link thread ("kestrow.UDPSendQueue"); the
// decoder on the filter thread ("kestrow.UDPFilterQueue"), one
// datagram at a time; the heartbeats on their own queue. The reachability
// monitor lives on the thread that made the controller, which alone calls
// startNetworking() and stopNetworking() and destroys the controller.
class NetworkController final : private PeerLinkDelegate {
public:
    struct Settings {
        // Destination of every datagram, and the port the socket binds.
        QHostAddress address{QString::fromLatin1(NetworkRequirement::defaultUdpAddress)};
        std::uint16_t port = NetworkRequirement::defaultUdpPort;
        std::chrono::milliseconds packetSpacing = NetworkRequirement::packetSpacing;
        // After a failed open, the next attempt.
        std::chrono::milliseconds retryDelay{5000};
        HeartbeatPeriods heartbeatPeriods;
        NetworkFilter::Settings filterSettings;
        // Makes the monitor at every startNetworking(); by default the
        // platform's, falling back to the interface watcher.
        std::function<std::unique_ptr<ReachabilityMonitor>()> makeMonitor;
        // Received datagrams waiting for the decoder; beyond this they are dropped.
        std::size_t maximumPendingDatagrams = 4096;
        // Datagrams read in one go before the link thread's other work (the
        // send ticks) gets its turn, so a flood cannot hold a knob turn back.
        std::size_t maximumDatagramsPerWakeUp = 64;
        // Room the kernel keeps for datagrams not yet read: a whole rig reports
        // in bursts, far beyond its default of a few hundred small datagrams.
        // The kernel grants at most its own limit (net.core.rmem_max).
        int receiveBufferBytes = 4 * 1024 * 1024;
    };

    // Starts networking: the socket opens at the monitor's first announcement
    // of a local network. Without a peer link this copy acts as the server.
    // `sessions` (not owned) is what the decoder, the builders and the
    // heartbeats read; it must outlive the controller.
    NetworkController(const SessionSource& sessions, Settings settings, std::unique_ptr<PeerLink> peerLink = nullptr);
    ~NetworkController() override;

    NetworkController(const NetworkController&) = delete;
    NetworkController& operator=(const NetworkController&) = delete;

    // Non-owning; the owner clears it before it goes (any thread).
    void setDelegate(NetworkControllerDelegate* delegate);

    // Watch the network / stop watching and close the socket.
    void startNetworking();
    void stopNetworking();
    // A local network opens the socket; anything else closes it.
    void reachabilityChanged(ReachabilityMonitor::Connection connection);

    // Both return at once; the work runs on the link thread in call order.
    void openSocket();
    void closeSocket();
    bool isSocketOpen() const;
    // Whether the decoder's deadlines are being checked: only while the link
    // is open and a read-back, a due knob map or a held mixer waits on the clock.
    bool checksDeadlines() const;

    // Lives on the link thread: use it only there (a second scheduler on it
    // ticks there by itself).
    QUdpSocket* hardwareSocket() const { return socket_.get(); }
    NetworkScheduler& hardwareScheduler() { return *scheduler_; }
    NetworkFilter& hardwareFilter() { return *filter_; }
    PeerLink& peerLink() { return *peerLink_; }
    HardwareHeartbeats& heartbeats() { return *heartbeats_; }

private:
    // PeerLinkDelegate. Only the server polls the hardware: in any
    // other role both heartbeats stop and the focused one forgets its mixers,
    // and the filter asks no new mixer to confirm itself.
    void changedState(PeerRole state) override;
    void updatedAppDevices(const std::vector<std::optional<std::uint16_t>>& controlledMixerIDs) override;
    std::optional<std::uint16_t> selectedMixerID() const override;

    // On the link thread.
    void open();
    void close();
    void scheduleRetry();
    void cancelRetry();
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketDidClose(std::uint64_t generation, const std::optional<QString>& error);
    // Hands at most `limit` datagrams the socket holds to the decoder.
    void readDatagrams(std::size_t limit);
    // After the link opens and after each datagram: the deadline checks run
    // once the decoder has something to watch.
    void watchDeadlines();

    const Settings settings_;
    const SessionSource& sessions_;
    DelegateSlot<NetworkControllerDelegate> delegate_;
    // Owned by the thread that made the controller.
    std::unique_ptr<ReachabilityMonitor> reachability_;

    mutable SerialQueue linkQueue_;
    SerialQueue filterQueue_;
    std::unique_ptr<QUdpSocket> socket_;   // lives on linkQueue_, deleted there
    std::unique_ptr<NetworkScheduler> scheduler_;
    std::unique_ptr<NetworkFilter> filter_;
    std::unique_ptr<PeerLink> peerLink_;
    std::unique_ptr<HardwareHeartbeats> heartbeats_;
    // On filterQueue_, while the link is open and the decoder has deadlines.
    std::unique_ptr<TickTimer> deadlineTimer_;

    // Owned by linkQueue_.
    OwnEchoGuard echoGuard_;
    bool open_ = false;
    // Counts opens, so that the close of an earlier socket, reported late,
    // cannot stop the link a later open started.
    std::uint64_t generation_ = 0;
    std::unique_ptr<QTimer> retryTimer_;

    // Datagrams handed to filterQueue_ and not yet decoded.
    std::atomic<std::size_t> pendingDatagrams_{0};
    RefusalLog droppedDatagrams_;   // on linkQueue_
};

} // namespace kestrow
