/*
 * Paces outgoing datagrams from two queues with a single-shot timer on the socket's thread. A
 * producer queues its packet and, if the timer sleeps, posts a wake; wake() picks the first
 * deadline, and tick() sends one packet, then arms the next tick or goes back to sleep. The two
 * sides meet in the atomic sleeping_ flag: whoever swaps it from true to false sees to the next
 * tick.
 */
#include "network/NetworkScheduler.h"

#include "network/LocalNetworks.h"
#include "network/NetworkLog.h"
#include "network/packets/HubPackets.h"

#include <QThread>

#include <algorithm>

namespace kestrow {

NetworkScheduler::NetworkScheduler(QUdpSocket* socket, std::chrono::milliseconds interval,
                                   std::optional<QHostAddress> host, std::optional<quint16> port,
                                   std::size_t capacity, const SessionSource* sessions,
                                   std::size_t followUpCapacity)
    : HardwareControlHandlerProtocol(sessions), socket_(socket), host_(std::move(host)), port_(port),
      queue_(capacity), followUpQueue_(followUpCapacity), followUps_(*this, sessions), interval_(interval),
      floor_(spacingFloor(interval)), timer_(std::make_unique<QTimer>())
{
    Q_ASSERT(socket);
    Q_ASSERT(QThread::currentThread() == socket->thread());
    // stateChanged reports only later changes, so the present state is read here.
    socketOpen_ = socket->state() != QAbstractSocket::UnconnectedState;
    stateConnection_ = QObject::connect(socket, &QAbstractSocket::stateChanged, socket,
                                        [this](QAbstractSocket::SocketState state) {
                                            socketOpen_ = state != QAbstractSocket::UnconnectedState;
                                        });
    destroyedConnection_ = QObject::connect(socket, &QObject::destroyed, socket,
                                            [this] { socketOpen_ = false; });
    timer_->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, 2 ms in 40, which is more than the
    // floor's 1 ms margin.
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { tick(); });
}

NetworkScheduler::~NetworkScheduler()
{
    // On the socket's thread: wakes posted to the timer go with it.
    timer_.reset();
    // The connections hang on the socket, which may live on, and their lambdas hold this object,
    // so they are cut by hand.
    QObject::disconnect(stateConnection_);
    QObject::disconnect(destroyedConnection_);
}

std::chrono::steady_clock::duration NetworkScheduler::spacingFloor(std::chrono::steady_clock::duration interval)
{
    // 39 ms at the hardware's 40 ms pace.
    return interval - interval / 40;
}

void NetworkScheduler::start()
{
    running_ = true;
    // Cleared before the wake is posted, so packets queued meanwhile post none of their own; with
    // nothing queued the first tick sets it again.
    sleeping_ = false;
    QMetaObject::invokeMethod(timer_.get(), [this] { wake(); });
    qCInfo(networkLog) << "UDP scheduler started";
}

void NetworkScheduler::stop()
{
    running_ = false;
    queue_.clear();
    followUpQueue_.clear();
    overflowing_ = false;
    followUpsOverflowing_ = false;
    // A QTimer may be stopped only from its own thread, so the call is passed there. Packets
    // queued after this wait for start().
    QMetaObject::invokeMethod(timer_.get(), [this] {
        timer_->stop();
        sleeping_ = true;
    });
    qCInfo(networkLog) << "UDP scheduler stopped";
}

std::optional<std::uint64_t> NetworkScheduler::enqueueNumbered(Packet packet)
{
    if (!socketOpen_)
        return std::nullopt;
    const std::optional<std::uint64_t> number = queue_.enqueueNumbered(std::move(packet));
    afterEnqueue(number.has_value(), overflowing_, "Send queue", queue_.capacity());
    return number;
}

bool NetworkScheduler::enqueueFollowUp(const Packet& packet)
{
    if (!socketOpen_)
        return false;
    const bool wanted = followUpQueue_.want(packet);
    afterEnqueue(wanted, followUpsOverflowing_, "Follow-up queue", followUpQueue_.capacity());
    return wanted;
}

void NetworkScheduler::afterEnqueue(bool enqueued, std::atomic<bool>& overflowing, const char* name, std::size_t capacity)
{
    if (enqueued) {
        // Of several producers racing here, only the one that reads true posts a wake.
        if (running_ && sleeping_.exchange(false))
            QMetaObject::invokeMethod(timer_.get(), [this] { wake(); });
    } else if (!overflowing.exchange(true)) {
        qCWarning(networkLog) << name << "full at" << capacity << "packets; dropping packets until it drains";
    }
}

bool NetworkScheduler::nothingQueued() const
{
    return queue_.isEmpty() && followUpQueue_.isEmpty();
}

HardwareControlHandlerProtocol::AddToQueue NetworkScheduler::addToQueue()
{
    // The returned function holds this scheduler and must not outlive it.
    return [this](const Packet& packet) { return enqueueNumbered(packet).has_value(); };
}

HardwareControlHandlerProtocol::AddToQueue NetworkScheduler::FollowUpLane::addToQueue()
{
    return [this](const Packet& packet) { return scheduler_.enqueueFollowUp(packet); };
}

Packet NetworkScheduler::FollowUpLane::asItLeaves(Packet packet) const
{
    if (!current_ || !HubPackets::isSettings(packet))
        return packet;
    return HubPackets::asItIsNow(*current_->sessionSnapshot(), std::move(packet));
}

void NetworkScheduler::wake()
{
    // With a tick already armed, a second wake must not move its deadline.
    if (!running_ || timer_->isActive())
        return;
    // The next slot of the fixed rate, but never before the floor after the last datagram.
    Clock::time_point deadline = std::max(Clock::now(), deadline_ + interval_);
    // At a 40 ms interval, with the last datagram due at 0 ms and sent at 5, a wake at 20 gives
    // 40, raised here to 44; a wake at 100 stays at 100 and sends at once.
    if (lastSent_)
        deadline = std::max(deadline, *lastSent_ + floor_);
    arm(deadline);
}

void NetworkScheduler::arm(Clock::time_point deadline)
{
    deadline_ = deadline;
    // Rounded up, so 38.2 ms left arms 39 and the tick does not come before its deadline; a
    // deadline already past arms 0.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    timer_->start(std::max(remaining, std::chrono::milliseconds(0)));
}

void NetworkScheduler::tick()
{
    if (!running_) {
        sleeping_ = true;
        return;
    }
    if (!socket_ || socket_->state() == QAbstractSocket::UnconnectedState) {
        // What was queued before the socket closed waits for it to reopen.
        if (nothingQueued())
            sleepUnlessQueued();
        else
            arm(deadline_ + interval_);
        return;
    }
    std::optional<Packet> packet = queue_.dequeue();
    if (!packet) {
        packet = followUpQueue_.next();
        if (packet)
            packet = followUps_.asItLeaves(std::move(*packet));
    }
    // A lane that has drained may warn again when it next fills.
    if (queue_.isEmpty())
        overflowing_ = false;
    if (followUpQueue_.isEmpty())
        followUpsOverflowing_ = false;
    if (!packet) {
        sleepUnlessQueued();
        return;
    }
    // The byte array only points into the packet, which must stay alive and unchanged until the
    // send returns.
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char*>(packet->data()), static_cast<qsizetype>(packet->size()));
    const int copies = host_ && port_ ? local_networks::send(*socket_, bytes, *host_, *port_)
                                      : int(socket_->write(bytes) >= 0);
    const Clock::time_point sent = Clock::now();
    // Set even when the send failed: that datagram is not queued again, still uses up its slot,
    // and the observer is not told of it.
    lastSent_ = sent;
    lastCopies_ = copies;
    if (copies == 0)
        qCDebug(networkLog) << "Datagram not sent:" << socket_->errorString();
    else if (sentObserver_)
        sentObserver_(*packet);
    if (nothingQueued()) {
        sleepUnlessQueued();
        return;
    }
    // At 40 ms, a datagram due at 0 and sent at 0.5 leaves the next at 40, the delay absorbed;
    // sent at 5, the next is due at 44 and later deadlines count from there.
    arm(std::max(deadline_ + interval_, sent + floor_));
}

void NetworkScheduler::sleepUnlessQueued()
{
    // Raised before the queues are looked at again: a packet queued earlier is found below, and a
    // producer coming later sees the flag and posts the wake itself.
    sleeping_ = true;
    // A packet that came in while we decided to sleep saw sleeping_ false and posted no wake.
    if (!nothingQueued() && sleeping_.exchange(false))
        wake();
}

void NetworkScheduler::setSentObserver(std::function<void(const Packet&)> observer)
{
    sentObserver_ = std::move(observer);
}

} // namespace kestrow
