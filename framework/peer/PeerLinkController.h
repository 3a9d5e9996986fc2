#pragma once

#include "coordinator/PeerMessaging.h"
#include "coordinator/PeerModelUpdateDelegate.h"
#include "model/PeerRole.h"
#include "model/SessionSource.h"
#include "network/PeerLinkDelegate.h"
#include "network/PeerLink.h"
#include "network/RefusalLog.h"
#include "peer/AppDevice.h"
#include "peer/EditOrder.h"
#include "peer/LatestEditsFile.h"
#include "peer/PeerConnection.h"
#include "peer/PeerFrameReader.h"
#include "peer/PeerMessageJudge.h"
#include "peer/SenderClock.h"
#include "peer/ServerSync.h"
#include "peer/ServiceDiscovery.h"
#include "runtime/DelegateSlot.h"
#include "runtime/SerialQueue.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kestrow {

// Decides this copy's role among the copies on the network and carries the
// peer messages. Searching, it browses for the peer service and connects to the
// one it finds, and counts as connected once that server has spoken (a hung
// server's system still accepts connections); when none answers within the
// search period it becomes the server: it listens on a port of the system's
// choosing, publishes the service, accepts the other copies and sends each the
// names, submixes and mixers. The service is published shortly before the
// search ends, so that its name is settled when the copy serves; whoever
// connects meanwhile waits until then. A server keeps browsing: of two servers
// the one with the greater service name, or the one whose name collides,
// yields and joins the other once that one answers.
//
// Threads: everything (discovery, sockets, timers, records, the calls to both
// delegates) runs on the peer queue "kestrow.PeerLinkQueue".
// The public operations may be called from any thread and are carried there in
// call order; state() reads a copy kept under a lock.
class PeerLinkController final : public PeerLink, public PeerMessaging, private ServiceDiscovery::Observer {
public:
    // How often the kept edits file is written: an edit this copy made less
    // than this before it was killed may be missing from it.
    static constexpr std::chrono::seconds latestEditsPeriod{1};

    struct Settings {
        std::chrono::milliseconds searchPeriod{6000};
        // The service is published this long before the search ends, so that
        // the network's probing of its name (about a second) is over when this
        // copy serves; a copy that finds it meanwhile waits for it to serve.
        // Zero publishes only on serving.
        std::chrono::milliseconds publishAhead{1000};
        std::chrono::milliseconds resignRestartDelay{6000};
        // A failed publication or listener restarts after a delay drawn from this range.
        std::chrono::milliseconds restartAfterFailureMinimum{100};
        std::chrono::milliseconds restartAfterFailureMaximum{300};
        std::size_t maximumFrameSize = PeerFrameReader::defaultMaximumFrameSize;
        PeerConnection::KeepAlive keepAlive;
        // Both IPv4 and IPv6: a dual-stack LAN may resolve us to either.
        QHostAddress listenAddress = QHostAddress(QHostAddress::Any);
        // Beyond these the server refuses new clients, and drops a client that
        // does not read or the one that passes the partial-frame bound.
        int maximumClients = 32;
        // A connection counts as a client once it has introduced itself (its
        // system information), which a copy does when the sync reaches it.
        // Until then it is a stranger: dropped when it has not within the
        // deadline, and beyond this many the oldest makes room.
        std::chrono::milliseconds introductionDeadline{5000};
        int maximumStrangers = 16;
        qint64 maximumWriteBacklog = 16 * 1024 * 1024;
        std::size_t maximumPartialFrameBytes = 16 * 1024 * 1024;
        qint64 maximumLeavingBytes = PeerConnection::Limits().maximumLeavingBytes;
        std::chrono::milliseconds leavingBound = PeerConnection::Limits().leavingBound;
        // Edits kept to be sent after a server's sync: those made while
        // searching, and a server's latest ones for when it stops serving.
        std::size_t maximumPendingEdits = 512;
        // A service that refused us is left alone this long, and while every
        // service found has, they are resolved again this often: a record
        // withdrawn without a goodbye lingers in the caches for a while.
        std::chrono::milliseconds refusedRecheck{1000};
        // A server that fell silent is neither joined nor yielded to for this long.
        std::chrono::milliseconds silentServerGrace{10000};
        // A copy that yielded to another server, or stepped down for a copy
        // that asked, searches for it this long at most before it serves
        // again: the service record of a publication
        // withdrawn without a goodbye (120 s to live) may answer for the name
        // in the caches, its own daemon's among them, until it expires.
        std::chrono::milliseconds seekYieldedTo{130000};
        // Where the latest edit of each thing is kept across restarts, beside
        // the store, written every latestEditsPeriod when it changed; none
        // keeps it only while the controller lives.
        std::optional<QString> latestEditsFile;
        // The name this copy reports to its peers; the host name's first label by default.
        std::optional<QString> deviceName = hostName();
        // This copy's clock as its user set it, ms since the epoch. Edits are
        // ordered by a steady clock of their own; this one only writes and
        // reads the time of an edit as older copies know it.
        std::function<qint64()> wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
        // The steady clock edits are ordered by, and refused mixers' log lines spaced by.
        std::function<std::chrono::steady_clock::time_point()> steadyClock = [] {
            return std::chrono::steady_clock::now();
        };
        // Written into frames and read against them, to know one read late,
        // and into the kept edits with the start of this computer it counts
        // from: it dates them whatever the user does to the wall clock.
        std::function<qint64()> bootClock = &SenderClock::bootClock;
        QString bootId = SenderClock::bootId();
    };
    // Made on the peer queue, where the discovery lives.
    using DiscoveryFactory = std::function<std::unique_ptr<ServiceDiscovery>()>;

    // `sessions` must outlive the controller.
    PeerLinkController(const SessionSource& sessions, DiscoveryFactory makeDiscovery, Settings settings);
    PeerLinkController(const SessionSource& sessions, DiscoveryFactory makeDiscovery);
    ~PeerLinkController() override;

    PeerLinkController(const PeerLinkController&) = delete;
    PeerLinkController& operator=(const PeerLinkController&) = delete;

    // PeerMessaging: the delegate hears what the peers send, on the peer queue.
    void setModelDelegate(PeerModelUpdateDelegate* delegate) override;

    // PeerLink
    void setDelegate(PeerLinkDelegate* delegate) override;
    void start() override;
    void stop() override;
    void selectedMixerChanged() override;
    PeerRole state() const override;
    // This copy is the server when the call returns (its publication follows).
    void becomeServer() override;
    void resignServer() override;

    // PeerMessageSender: to the server as a client, to every client as the server.
    void sendMixer(const Mixer& mixer) override;
    void sendMixerName(const Mixer& mixer) override;
    void sendSubmix(const Submix& submix) override;
    void sendChannelName(const InputChannel& channel) override;
    void sendReportedChannelName(const InputChannel& channel) override;
    bool knowsRenameOf(std::int64_t channelNumber) override;
    void removeSubmix(const Submix& submix) override;
    void inOrder(const std::function<void()>& step) override;
    void tookInStored(const EditStamps& taken) override;

    // The records of this copy (key 0) and its clients while it is the server.
    std::map<int, AppDevice> devices() const;
    // The name this copy's service was published under, while it is.
    std::optional<QString> publishedName() const;

    static QByteArray messageSeparator() { return PeerFrameReader::separator(); }
    // The first label of the system host name; none when it is empty.
    static std::optional<QString> hostName();
    // The smallest non-negative number that is not yet a key.
    static int smallestFreeKey(const std::set<int>& keys);

private:
    struct ConnectionDeleter {
        void operator()(PeerConnection* connection) const;
    };
    using Connection = std::unique_ptr<PeerConnection, ConnectionDeleter>;
    struct Record {
        AppDevice device;
        Connection connection;   // none for this copy's own record
        std::uint64_t serial = 0;
        bool introduced = false;
        bool spoke = false;   // a change of it was taken: more than its introduction and heartbeats
        SenderClock clock;   // how late its frames are read
    };

    using Edit = EditOrder::Edit;
    static EditOrder::Settings orderSettings(const Settings& settings);

    // All below run on the peer queue.
    void assign(PeerRole state);
    void startLink();
    void stopLink();
    void becomeServerNow();
    void startServerTimer();
    void searchEnded();
    bool seekingYieldedTo() const;
    bool seekingNewServer() const;
    void serverTimerFired();
    void publishAheadOfServing();
    bool openListener();
    void dropPublication();
    void announceServer(const QString& name);
    void restartAfterFailure();
    void resignNow();
    void yieldToLowerServer();
    bool ranksBelowUs(const QString& name) const;
    bool isLowerRival(const QString& name) const;
    bool isSteppingDown(const QString& name) const;
    // The request to hand over may still reach that server: its connection lives.
    bool requestOnItsWay() const;
    void yieldToRival(const QString& name);
    void browseAfresh();
    void recheckRival(const QString& name);
    void resolveBestService();
    void recheckRefused();
    void connectTo(const QString& serviceName, const QHostAddress& address, std::uint16_t port);
    PeerConnection::Limits connectionLimits();
    // A reported edit (the hardware's) is never kept to be sent again.
    void dispatchLocalEdit(Edit edit, bool reported = false);
    void sendLocalEdit(Edit edit, bool reported = false);
    void sendPendingEdits();
    void serverAnswered();
    void dropAttempt();
    void clientClosed(std::uint64_t serial, const QString& error);
    void accept();
    void clientLeft(int key, std::uint64_t serial, const QString& error);
    void makeRoomForStranger();
    bool makeRoomForClient(const std::optional<QString>& newcomerAddress);
    void noteSpoke(std::optional<int> key);
    void strangerDeadline(int key, std::uint64_t serial);
    void reportDevices();
    // A reported edit (the hardware's) is not kept to be sent again.
    void sendToPeers(const Edit& edit, bool reported = false);
    SenderClock& clockOf(std::optional<int> key);
    // Lays the edits this copy sent to its server over its session again.
    void restoreSentEdits();
    // Lays one edit of this copy's over its session.
    void layOver(const Edit& edit);
    // The session keeps beside each value the stamp of the edit that set it.
    void stampSession(const Edit& edit);
    void stampSession(const EditStamps& stamps);
    void sendInitialSync(PeerConnection& connection);
    void storeLatestEdits();
    void sendSystemInfo();
    void handleFrame(std::optional<int> key, const QByteArray& frame);
    void handleSystemInfo(std::optional<int> key, const QByteArray& payload);
    PeerMessageJudge::Sender sender(std::optional<int> key);
    bool isClient(std::optional<int> key) const;
    void follow(std::optional<int> key, const PeerMessageJudge::Ruling& ruling);
    void takeNamesOfHeldMixers();
    std::optional<std::uint16_t> selectedMixerID() const;

    // ServiceDiscovery::Observer
    void discoveryAvailabilityChanged(bool available) override;
    void serviceFound(const QString& name) override;
    void serviceRemoved(const QString& name) override;
    void serviceResolved(const ServiceDiscovery::ResolvedService& service) override;
    void resolveFailed(const QString& name, const QString& error) override;
    void published(const QString& name) override;
    void publicationCollided(const QString& name) override;
    void publicationRivalled(const QString& name, bool rivalRanksFirst) override;
    void publishFailed(const QString& error) override;

    const SessionSource& sessions_;
    const Settings settings_;
    DelegateSlot<PeerLinkDelegate> delegate_;
    DelegateSlot<PeerModelUpdateDelegate> modelDelegate_;

    mutable std::mutex stateMutex_;
    PeerRole state_ = PeerRole::client(false);   // guarded by stateMutex_
    std::optional<QString> publishedName_;                                   // guarded by stateMutex_

    mutable SerialQueue queue_;
    // Owned by queue_: made there in the constructor, destroyed there.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<ServiceDiscovery> discovery_;
    std::unique_ptr<QTcpServer> listener_;   // also while searching, once published ahead
    std::optional<QString> establishedName_;  // our publication's name once the network took it
    std::set<QString> namesLost_;             // names our publication lost: other copies hold them
    std::unique_ptr<QTimer> serverTimer_;
    std::unique_ptr<QTimer> publishAheadTimer_;
    std::unique_ptr<QTimer> pendingStart_;   // the restart after resignServer(), cancellable
    Connection serverConnection_;            // a client's one connection
    std::uint64_t serverConnectionSerial_ = 0;
    ServerSync serverSync_;                  // of serverConnection_
    SenderClock serverClock_;                // of serverConnection_
    SenderClock strayClock_;                 // lent for a record gone
    std::uint64_t connectionSerial_ = 0;     // numbers every connection made
    std::optional<QString> connectingTo_;    // the service serverConnection_ belongs to
    std::optional<QString> resolving_;
    std::set<QString> knownServices_;        // found and not yet removed
    struct Endpoint {
        QHostAddress address;
        std::uint16_t port = 0;
        // A dual-stack host is resolved now to its IPv4, now to its IPv6
        // address: the same port over the other protocol is the same listener.
        bool sameListenerAs(const Endpoint& other) const
        {
            return port == other.port && (address == other.address || address.protocol() != other.address.protocol());
        }
    };
    // A service that did not answer us at `at`: left alone until its grace
    // has passed, then tried again. A resolve that gives another endpoint
    // (a new server under the same name) ends it at once.
    struct Refusal {
        Endpoint at;
        std::chrono::milliseconds grace{0};
        QDeadlineTimer until;
        // Its system took our connection: the copy there may only be busy.
        bool taken = true;
    };
    void markUnreachable(const QString& name, const Endpoint& at, std::chrono::milliseconds grace, bool taken = true);
    bool isRefused(const QString& name) const;
    bool heldBySteppingDown(const QString& name, const Endpoint& at);
    void probeRival(const QString& name, const Endpoint& at);
    void rivalStillUnanswered(const QString& name);
    std::optional<QHostAddress> reachableAddress(const ServiceDiscovery::ResolvedService& service) const;
    struct SocketDeleter {
        void operator()(QTcpSocket* socket) const
        {
            socket->abort();
            socket->deleteLater();
        }
    };
    std::optional<Endpoint> connectingAt_;   // where serverConnection_ goes
    // Refused our connection at this address since last found; a resolve
    // that gives another one (a new server under the same name) clears it.
    std::map<QString, Refusal> unreachable_;
    std::unique_ptr<QTimer> rivalRecheck_;   // a server looks again at a rival that did not answer
    std::unique_ptr<QTcpSocket, SocketDeleter> probe_;   // whether that rival answers now
    std::unique_ptr<QTimer> refusedRecheck_;
    EditOrder order_;
    PeerMessageJudge judge_;   // of what peers send, by order_
    std::uint64_t storedRevision_ = 0;
    std::optional<LatestEditsFile> latestEditsFile_;
    std::unique_ptr<QTimer> storeLatestEditsTimer_;
    std::unique_ptr<QTimer> awaitedMixersCheck_;   // runs while clients' names wait for their mixers
    std::unique_ptr<PartialFrameBudget> partialFrames_;
    std::optional<QString> steppingDown_;    // the server this copy asked to hand over
    std::optional<Endpoint> steppingDownAt_; // where that server listens
    QPointer<PeerConnection> request_;       // that carries our request to it, while it lives
    QDeadlineTimer steppingDownUntil_;
    std::optional<QString> yieldedTo_;       // the server this copy yielded to, until it joins one
    QDeadlineTimer yieldedToUntil_;
    QDeadlineTimer handedOverUntil_;         // after stepping down, the copy that asked is sought
    std::map<int, Record> devices_;
    bool isStopped_ = false;
};

} // namespace kestrow
