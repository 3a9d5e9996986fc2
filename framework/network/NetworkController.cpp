#include "network/NetworkController.h"

#include "network/NetworkLog.h"
#include "network/StandalonePeerLink.h"
#include "network/packets/MixerCommandPackets.h"

#include <QNetworkDatagram>

#include <set>

namespace kestrow {

NetworkController::NetworkController(const SessionSource& sessions, Settings settings,
                                     std::unique_ptr<PeerLink> peerLink)
    : settings_(std::move(settings))
    , sessions_(sessions)
    , linkQueue_(QString::fromLatin1(NetworkRequirement::udpReceiveQueueLabel))
    , filterQueue_(QString::fromLatin1(NetworkRequirement::udpFilterQueueLabel))
    , socket_(std::make_unique<QUdpSocket>())
    , peerLink_(peerLink ? std::move(peerLink) : std::make_unique<StandalonePeerLink>())
    , droppedDatagrams_(&networkLog, &std::chrono::steady_clock::now, RefusalLog::defaultPeriod, QtWarningMsg,
                        "dropped")
{
    socket_->moveToThread(linkQueue_.thread());
    // What is left waits for the next turn of the event loop: the socket
    // reports it again, after the timers that are due.
    QObject::connect(socket_.get(), &QUdpSocket::readyRead, socket_.get(),
                     [this] { readDatagrams(settings_.maximumDatagramsPerWakeUp); });
    QObject::connect(socket_.get(), &QAbstractSocket::stateChanged, socket_.get(),
                     [this](QAbstractSocket::SocketState state) { socketStateChanged(state); });

    // The scheduler is made and destroyed on its socket's thread.
    linkQueue_.sync([this] {
        scheduler_ = std::make_unique<NetworkScheduler>(socket_.get(), settings_.packetSpacing, settings_.address,
                                                        settings_.port, NetworkScheduler::defaultCapacity, &sessions_);
        scheduler_->setSentObserver([this](const Packet& packet) {
            echoGuard_.sent(packet, scheduler_->lastDeparture().copies);
            if (!MixerCommandPackets::isVersionsRequest(packet))
                return;
            // An answer confirms a mixer only when it came after the request
            // left: what the socket holds now came before, so the decoder
            // takes it first.
            readDatagrams(settings_.maximumPendingDatagrams);
            filterQueue_.async([this, packet] { filter_->sent(packet); });
        });
    });
    filter_ = std::make_unique<NetworkFilter>(sessions_, settings_.filterSettings);
    filter_->setHardwareController(&scheduler_->followUps());
    filter_->setPollsHardware(peerLink_->state().isServer());
    // Runs only while the link is open and the decoder has something to watch,
    // so an idle link never wakes the filter thread.
    deadlineTimer_ = TickTimer::repeaticTimer(
        NetworkFilter::deadlineCheckPeriod,
        [filter = filter_.get()](TickTimer& timer) {
            if (filter->isAcceptingPackets())
                filter->checkDeadlines();
            if (!filter->isAcceptingPackets() || !filter->hasDeadlines())
                timer.suspend();
        },
        filterQueue_.context());
    heartbeats_ = std::make_unique<HardwareHeartbeats>(
        sessions_,
        [this](std::uint16_t toID, LevelsRequestResponseType response) {
            scheduler_->sendLevelsRequest(LevelsRequestType::mixChannelLevels(), response, toID, 1);
        },
        settings_.heartbeatPeriods);
    peerLink_->setDelegate(this);

    startNetworking();
}

NetworkController::~NetworkController()
{
    reachability_.reset();
    linkQueue_.sync([this] {
        // Every close still to be reported belongs to an earlier open now.
        ++generation_;
        open_ = false;
        retryTimer_.reset();
        socket_->abort();
    });
    peerLink_->setDelegate(nullptr);
    peerLink_.reset();
    heartbeats_.reset();
    filter_->setHardwareController(nullptr);
    // Nothing reads the socket any more: let the decoder finish what it was
    // given (each datagram may arm the deadline checks).
    filterQueue_.sync([] {});
    deadlineTimer_.reset();
    linkQueue_.sync([this] {
        scheduler_.reset();
        socket_.reset();
    });
}

void NetworkController::setDelegate(NetworkControllerDelegate* delegate)
{
    delegate_.set(delegate);
}

void NetworkController::startNetworking()
{
    // The monitor made here replaces (and so unregisters) an earlier one.
    reachability_ = settings_.makeMonitor ? settings_.makeMonitor() : std::make_unique<ReachabilityMonitor>();
    QObject::connect(reachability_.get(), &ReachabilityMonitor::connectionChanged, reachability_.get(),
                     [this](ReachabilityMonitor::Connection connection) { reachabilityChanged(connection); });
    if (reachability_->start()) {
        qCInfo(networkLog) << "Started wireless reachability notifier";
    } else {
        qCCritical(networkLog) << "Unable to start wireless reachability notifier";
        stopNetworking();
    }
}

void NetworkController::stopNetworking()
{
    reachability_.reset();
    qCInfo(networkLog) << "Stopped wireless reachability notifier";
    closeSocket();
}

void NetworkController::reachabilityChanged(ReachabilityMonitor::Connection connection)
{
    if (connection == ReachabilityMonitor::Connection::localNetwork) {
        qCInfo(networkLog) << "WiFi is reachable";
        openSocket();
    } else {
        qCInfo(networkLog) << "WiFi is not reachable";
        closeSocket();
    }
}

void NetworkController::openSocket()
{
    linkQueue_.async([this] { open(); });
}

void NetworkController::closeSocket()
{
    linkQueue_.async([this] { close(); });
}

bool NetworkController::isSocketOpen() const
{
    bool open = false;
    linkQueue_.sync([this, &open] { open = open_; });
    return open;
}

void NetworkController::open()
{
    // A socket that is open stays as it is: opening it again would only fail
    // and drop the link for a retry.
    if (open_)
        return;
    cancelRetry();
    const bool bound = socket_->bind(QHostAddress::AnyIPv4, settings_.port,
                                     QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    if (!bound) {
        qCCritical(networkLog).noquote()
            << QStringLiteral("%1\nWill attempt to connect again shortly.").arg(socket_->errorString());
        socket_->abort();
        scheduleRetry();
        return;
    }
    socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, settings_.receiveBufferBytes);
    open_ = true;
    ++generation_;
    qCInfo(networkLog).noquote()
        << QStringLiteral("UDP socket opened on %1:%2").arg(settings_.address.toString()).arg(settings_.port);
    filter_->start();
    watchDeadlines();
    scheduler_->start();
    peerLink_->start();
    delegate_.call([](NetworkControllerDelegate& delegate) { delegate.hardwareCommunicationStarted(); });
}

void NetworkController::close()
{
    // A pending retry would reopen what was just closed on purpose.
    cancelRetry();
    if (!open_) {
        socket_->abort();
        return;
    }
    open_ = false;
    socket_->close();
    // Reported from the event loop, as a socket reports its close: a reopen
    // queued before it runs first and is not stopped by it.
    linkQueue_.async([this, generation = generation_] { socketDidClose(generation, std::nullopt); });
}

void NetworkController::scheduleRetry()
{
    if (!retryTimer_) {
        retryTimer_ = std::make_unique<QTimer>();
        retryTimer_->setSingleShot(true);
        QObject::connect(retryTimer_.get(), &QTimer::timeout, retryTimer_.get(), [this] {
            close();
            open();
        });
    }
    retryTimer_->start(settings_.retryDelay);
}

void NetworkController::cancelRetry()
{
    if (retryTimer_)
        retryTimer_->stop();
}

void NetworkController::socketStateChanged(QAbstractSocket::SocketState state)
{
    // Only a socket that closes while the link holds it open closed by itself.
    if (state != QAbstractSocket::UnconnectedState || !open_)
        return;
    open_ = false;
    linkQueue_.async([this, generation = generation_, error = socket_->errorString()] {
        socketDidClose(generation, error);
    });
}

void NetworkController::socketDidClose(std::uint64_t generation, const std::optional<QString>& error)
{
    if (error)
        qCCritical(networkLog).noquote() << *error;
    else
        qCInfo(networkLog) << "UDP socket closed";
    if (generation != generation_ || open_) {
        qCDebug(networkLog) << "The link was opened again since; it stays up";
        return;
    }
    heartbeats_->stopHeartbeat();
    heartbeats_->stopFocusedHeartbeat();
    scheduler_->stop();
    filter_->stop();
    deadlineTimer_->suspend();
    peerLink_->stop();
    delegate_.call([](NetworkControllerDelegate& delegate) { delegate.hardwareCommunicationStopped(); });
}

void NetworkController::readDatagrams(std::size_t limit)
{
    for (std::size_t read = 0; read < limit && socket_->hasPendingDatagrams(); ++read) {
        QByteArray datagram = socket_->receiveDatagram().data();
        if (echoGuard_.isEcho(datagram))
            continue;
        if (pendingDatagrams_.load() >= settings_.maximumPendingDatagrams) {
            droppedDatagrams_.refused([&] {
                return QStringLiteral("Decoder behind by %1 datagrams; dropping received datagrams until it catches up")
                    .arg(settings_.maximumPendingDatagrams);
            });
            continue;
        }
        ++pendingDatagrams_;
        filterQueue_.async([this, datagram = std::move(datagram)] {
            filter_->filter(datagram);
            watchDeadlines();
            --pendingDatagrams_;
        });
    }
}

void NetworkController::watchDeadlines()
{
    // Called after every datagram: on a busy link the timer already runs, and
    // asking the decoder would take its locks for nothing.
    if (deadlineTimer_->isRunning())
        return;
    if (filter_->isAcceptingPackets() && filter_->hasDeadlines())
        deadlineTimer_->start();
}

bool NetworkController::checksDeadlines() const
{
    return deadlineTimer_->isRunning();
}

void NetworkController::changedState(PeerRole state)
{
    filter_->setPollsHardware(state.isServer());
    if (state.isServer()) {
        heartbeats_->startHeartbeat(HardwareHeartbeats::FirstRequest::atOnce);
    } else {
        heartbeats_->stopHeartbeat();
        heartbeats_->forgetFocusedMixers();
    }
    delegate_.call([state](NetworkControllerDelegate& delegate) { delegate.deviceRoleChanged(state); });
}

void NetworkController::updatedAppDevices(const std::vector<std::optional<std::uint16_t>>& controlledMixerIDs)
{
    if (!peerLink_->state().isServer()) {
        heartbeats_->forgetFocusedMixers();
        return;
    }
    std::set<std::uint16_t> ids;
    for (const auto& id : controlledMixerIDs) {
        if (id)
            ids.insert(*id);
    }
    heartbeats_->startFocusedHeartbeat(std::move(ids));
}

std::optional<std::uint16_t> NetworkController::selectedMixerID() const
{
    return sessions_.sessionSnapshot()->selectedMixerID;
}

} // namespace kestrow
