#include "network/NetworkScheduler.h"

#include "network/NetworkLog.h"

namespace kestrow {

NetworkScheduler::NetworkScheduler(QUdpSocket* socket, std::chrono::milliseconds interval,
                                   std::optional<QHostAddress> host, std::optional<quint16> port,
                                   std::size_t capacity, const SessionSource* sessions)
    : HardwareControlHandlerProtocol(sessions), socket_(socket), host_(std::move(host)), port_(port), queue_(capacity)
{
    Q_ASSERT(socket);
    socketOpen_ = socket->state() != QAbstractSocket::UnconnectedState;
    stateConnection_ = QObject::connect(socket, &QAbstractSocket::stateChanged, socket,
                                        [this](QAbstractSocket::SocketState state) {
                                            socketOpen_ = state != QAbstractSocket::UnconnectedState;
                                        });
    destroyedConnection_ = QObject::connect(socket, &QObject::destroyed, socket,
                                            [this] { socketOpen_ = false; });
    timer_ = TickTimer::repeaticTimer(interval, [this](TickTimer&) { tick(); }, socket);
}

NetworkScheduler::~NetworkScheduler()
{
    // The timer first: a tick running on the socket's thread finishes before it goes.
    timer_.reset();
    QObject::disconnect(stateConnection_);
    QObject::disconnect(destroyedConnection_);
}

void NetworkScheduler::start()
{
    timer_->start();
    qCInfo(networkLog) << "UDP scheduler started";
}

void NetworkScheduler::stop()
{
    timer_->suspend();
    queue_.clear();
    overflowing_ = false;
    qCInfo(networkLog) << "UDP scheduler stopped";
}

void NetworkScheduler::enqueuePacket(Packet packet)
{
    if (!socketOpen_)
        return;
    if (queue_.enqueue(std::move(packet))) {
        overflowing_ = false;
    } else if (!overflowing_.exchange(true)) {
        qCWarning(networkLog) << "Send queue full at" << queue_.capacity()
                              << "packets; dropping packets until it drains";
    }
}

HardwareControlHandlerProtocol::AddToQueue NetworkScheduler::addToQueue()
{
    return [this](const Packet& packet) { enqueuePacket(packet); };
}

void NetworkScheduler::tick()
{
    if (!socket_ || socket_->state() == QAbstractSocket::UnconnectedState)
        return;
    const std::optional<Packet> packet = queue_.dequeue();
    if (!packet)
        return;
    const auto* bytes = reinterpret_cast<const char*>(packet->data());
    const auto size = static_cast<qint64>(packet->size());
    const qint64 written = host_ && port_ ? socket_->writeDatagram(bytes, size, *host_, *port_)
                                          : socket_->write(bytes, size);
    if (written < 0)
        qCDebug(networkLog) << "Datagram not sent:" << socket_->errorString();
    else if (sentObserver_)
        sentObserver_(*packet);
}

void NetworkScheduler::setSentObserver(std::function<void(const Packet&)> observer)
{
    sentObserver_ = std::move(observer);
}

} // namespace kestrow
