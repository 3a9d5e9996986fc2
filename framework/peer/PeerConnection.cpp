#include "peer/PeerConnection.h"

#include "network/NetworkLog.h"

#include <QPointer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {
// Read in slices, so that one read never holds more than a slice beyond the frame bound.
constexpr qint64 readSlice = 64 * 1024;
// What Qt takes off the system ahead of us: beyond it a peer whose frames
// wait is slowed by the system.
constexpr qint64 readAhead = 4 * readSlice;
} // namespace

PeerConnection::PeerConnection(std::unique_ptr<QTcpSocket> socket, Limits limits, KeepAlive keepAlive,
                               Handlers handlers)
    : socket_(std::move(socket))
    , reader_(limits.maximumFrameSize)
    , keepAlive_(keepAlive)
    , limits_(limits)
    , handlers_(std::move(handlers))
{
    socket_->setParent(nullptr);
    socket_->setReadBufferSize(readAhead);
    busyClock_.start();
    heartbeat_.setInterval(keepAlive_.heartbeat);
    connect(&heartbeat_, &QTimer::timeout, this, [this] { beat(); });
    connect(socket_.get(), &QTcpSocket::readyRead, this, [this] { readAvailable(); });
    connect(socket_.get(), &QTcpSocket::connected, this, [this] {
        taken_ = true;
        applyKeepAlive();
        startHeartbeat();
        if (handlers_.connected)
            handlers_.connected();
    });
    connect(socket_.get(), &QTcpSocket::disconnected, this, [this] { finish(QString()); });
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            finish(QString());
        else
            finish(socket_->errorString());
    });
    QTimer::singleShot(keepAlive_.silence, this, [this] {
        if (!taken_ && !madeBySystem())
            drop(unansweredError());
    });
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        taken_ = true;
        applyKeepAlive();
        startHeartbeat();
        // Bytes may have arrived before the handlers were connected.
        QMetaObject::invokeMethod(this, [this] { readAvailable(); }, Qt::QueuedConnection);
    }
}

PeerConnection::~PeerConnection()
{
    abort();
}

void PeerConnection::write(const QByteArray& bytes)
{
    if (finished_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    if (backlogged_)
        return;
    // What the system has not taken yet waits in Qt's buffer: a burst of
    // relays is a backlog only once the system refuses it. Each flush hands
    // over one block.
    while (socket_->bytesToWrite() + bytes.size() > limits_.maximumWriteBacklog && handOver()) {
    }
    if (finished_)
        return;
    if (socket_->bytesToWrite() + bytes.size() > limits_.maximumWriteBacklog) {
        // Writes come from loops over the link's connections: drop it later.
        backlogged_ = true;
        QMetaObject::invokeMethod(
            this, [this] { drop(QStringLiteral("does not read what is sent to it")); }, Qt::QueuedConnection);
        return;
    }
    socket_->write(bytes);
    // Handed over now: an edit says when it was written, and a peer counts
    // any later arrival against its age, also a hold-up of this thread before
    // its loop turns again (a blocking call into the DNS-SD daemon).
    handOver();
}

// The system may find the connection gone on the way: the writer hears it
// once its step is over, as from any other turn of the loop, since it may be
// amid its edits.
bool PeerConnection::handOver()
{
    handingOver_ = true;
    const bool handed = socket_->flush();
    handingOver_ = false;
    return handed;
}

void PeerConnection::flush()
{
    if (!finished_ && socket_->state() == QAbstractSocket::ConnectedState)
        handOver();
}

void PeerConnection::leave(QObject& keeper, std::function<bool(const QByteArray& frame)> lastFrames)
{
    setParent(&keeper);
    handlers_ = Handlers();
    lastFrames_ = std::move(lastFrames);
    leaving_ = true;
    chargeBudget();   // what it held of a frame is dropped: the link may go before it
    if (finished_ || socket_->state() != QAbstractSocket::ConnectedState) {
        abort();
        deleteLater();
        return;
    }
    // Not bounded by the peer's silence: a server writing a large sync sends
    // nothing while it builds a page, and reads what we sent only afterwards.
    heartbeat_.stop();
    QTimer::singleShot(limits_.leavingBound, this, [this] {
        qCInfo(peerLinkLog).noquote() << "Peer" << socket_->peerAddress().toString()
                                      << "did not close its side in time; disconnecting it";
        abort();
        deleteLater();
    });
    connect(socket_.get(), &QTcpSocket::bytesWritten, this, [this] { closeWritingWhenSent(); });
    closeWritingWhenSent();
    readAvailable();
}

// The system sends its end of the stream after what it holds of ours.
void PeerConnection::closeWritingWhenSent()
{
    socket_->flush();
    const auto descriptor = static_cast<int>(socket_->socketDescriptor());
    if (socket_->bytesToWrite() == 0 && descriptor >= 0)
        ::shutdown(descriptor, SHUT_WR);
}

void PeerConnection::abort()
{
    finished_ = true;
    heartbeat_.stop();
    chargeBudget();
    socket_->disconnect(this);
    socket_->abort();
}

void PeerConnection::boundUnacknowledged(std::chrono::milliseconds bound)
{
    const auto descriptor = static_cast<int>(socket_->socketDescriptor());
    if (descriptor < 0)
        return;   // closed already: nothing is sent any more
    const auto milliseconds = static_cast<unsigned int>(bound.count());
    if (setsockopt(descriptor, IPPROTO_TCP, TCP_USER_TIMEOUT, &milliseconds, sizeof milliseconds) != 0)
        qCWarning(peerLinkLog) << "Could not bound how long a peer connection waits for its bytes to be taken";
}

// A connection the system made while this thread was busy is taken: its news
// may wait behind the timer's.
bool PeerConnection::madeBySystem() const
{
    const auto descriptor = static_cast<int>(socket_->socketDescriptor());
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return descriptor >= 0 && ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

bool PeerConnection::isConnected() const
{
    return !finished_ && socket_->state() == QAbstractSocket::ConnectedState;
}

std::optional<QString> PeerConnection::peerHost() const
{
    const QHostAddress address = socket_->peerAddress();
    if (address.isNull())
        return std::nullopt;
    return address.toString();
}

std::uint16_t PeerConnection::peerPort() const
{
    return socket_->peerPort();
}

std::optional<QString> PeerConnection::localHost() const
{
    const QHostAddress address = socket_->localAddress();
    if (address.isNull())
        return std::nullopt;
    return address.toString();
}

std::uint16_t PeerConnection::localPort() const
{
    return socket_->localPort();
}

void PeerConnection::applyKeepAlive()
{
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const auto descriptor = static_cast<int>(socket_->socketDescriptor());
    if (descriptor < 0)
        return;
    const int idle = static_cast<int>(keepAlive_.idle.count());
    const int interval = static_cast<int>(keepAlive_.interval.count());
    const int probes = keepAlive_.probes;
    if (setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0
        || setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0
        || setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) != 0)
        qCWarning(peerLinkLog) << "Could not set the keep-alive timing of a peer connection";
}

void PeerConnection::startHeartbeat()
{
    heard_.start();
    heartbeat_.start();
}

// The heartbeat message is the type byte 0 and the separator alone.
void PeerConnection::beat()
{
    if (finished_)
        return;
    // Bytes that wait for us to read them (we were busy, or the peer is over
    // its share) are no silence of the peer.
    if (hasUnreadBytes())
        heard_.start();
    if (heard_.elapsed() > keepAlive_.silence.count()) {
        drop(silenceError());
        return;
    }
    write(QByteArray(1, '\0') + PeerFrameReader::separator());
}

// Bytes of partial frames are charged to the link's budget; beyond it the
// connection that asks for more is dropped.
void PeerConnection::chargeBudget()
{
    const std::size_t now = finished_ || leaving_ ? 0 : reader_.pendingBytes();
    // Nothing to settle: also when the link and its budget are already gone.
    if (!limits_.budget || (now == 0 && charged_ == 0))
        return;
    if (limits_.budget->change(charged_, now)) {
        charged_ = now;
        return;
    }
    limits_.budget->change(charged_, 0);
    charged_ = 0;
    drop(QStringLiteral("would pass the bound of bytes held in partial frames"));
}

// Closes the connection for a fault of the peer; `closed` is told.
void PeerConnection::drop(const QString& why)
{
    if (finished_)
        return;
    qCWarning(peerLinkLog).noquote() << "Peer" << socket_->peerAddress().toString() << why << "; disconnecting it";
    auto closed = std::move(handlers_.closed);
    abort();
    if (leaving_)
        deleteLater();
    if (closed)
        closed(why);
}

// What a leaving connection reads is bounded, taken or not.
bool PeerConnection::withinLeavingBound(qint64 read)
{
    readSinceLeaving_ += read;
    if (readSinceLeaving_ <= limits_.maximumLeavingBytes)
        return true;
    qCWarning(peerLinkLog).noquote() << "Peer" << socket_->peerAddress().toString() << "sent more than"
                                     << limits_.maximumLeavingBytes << "bytes after this copy left; disconnecting it";
    abort();
    deleteLater();
    return false;
}

bool PeerConnection::hasUnreadBytes() const
{
    if (socket_->bytesAvailable() > 0 || resumeScheduled_)
        return true;
    int queued = 0;
    const auto descriptor = static_cast<int>(socket_->socketDescriptor());
    return descriptor >= 0 && ::ioctl(descriptor, FIONREAD, &queued) == 0 && queued > 0;
}

// What the peer's frames took drains at its share of each second; while more
// than one second's share is owed, its frames wait.
bool PeerConnection::overBusyBound()
{
    const auto bound = std::chrono::duration<double, std::nano>(limits_.maximumBusyPerSecond).count();
    if (bound <= 0)
        return false;
    const double share = bound / 1e9;
    const qint64 now = busyClock_.nsecsElapsed();
    busyOwed_ = std::max(0.0, busyOwed_ - static_cast<double>(now - drainedAt_) * share);
    drainedAt_ = now;
    if (busyOwed_ < bound)
        return false;
    if (!resumeScheduled_) {
        resumeScheduled_ = true;
        const auto wait = static_cast<qint64>(std::ceil((busyOwed_ - bound) / share / 1e6));
        QTimer::singleShot(std::max<qint64>(1, wait), this, [this] {
            resumeScheduled_ = false;
            readAvailable();
        });
    }
    return true;
}

// A handler may stop the link and so drop this connection: the guard tells.
void PeerConnection::readAvailable()
{
    const QPointer<PeerConnection> guard(this);
    while (guard && !finished_ && !resumeScheduled_) {
        if (leaving_ && !lastFrames_) {
            while (socket_->bytesAvailable() > 0) {
                if (!withinLeavingBound(socket_->skip(socket_->bytesAvailable())))
                    return;
            }
            return;
        }
        if (!leaving_ && overBusyBound())
            return;
        if (const auto frame = reader_.takeFrame()) {
            QElapsedTimer handling;
            handling.start();
            // Copies: the handler may make this connection leave, which replaces them.
            bool takesMore = true;
            if (leaving_) {
                const auto take = lastFrames_;
                takesMore = take(*frame);
            } else if (const auto handler = handlers_.frame) {
                handler(*frame);
            }
            if (!guard)
                return;
            if (!takesMore)
                lastFrames_ = nullptr;
            busyOwed_ += static_cast<double>(handling.nsecsElapsed());
            continue;
        }
        // What is left is part of a frame.
        if (reader_.hasOverflowed()) {
            drop(QStringLiteral("sent more than the frame bound without a separator"));
            return;
        }
        chargeBudget();
        if (finished_ || socket_->bytesAvailable() <= 0)
            return;
        heard_.start();
        const QByteArray bytes = socket_->read(readSlice);
        if (leaving_ && !withinLeavingBound(bytes.size()))
            return;
        reader_.append(bytes);
    }
}

// The handler may destroy this connection: nothing of it is touched afterwards.
void PeerConnection::finish(const QString& error)
{
    if (finished_)
        return;
    finished_ = true;
    heartbeat_.stop();
    chargeBudget();
    if (leaving_)
        deleteLater();
    auto closed = std::move(handlers_.closed);
    if (!closed)
        return;
    if (handingOver_)
        QMetaObject::invokeMethod(this, [closed = std::move(closed), error] { closed(error); }, Qt::QueuedConnection);
    else
        closed(error);
}

} // namespace kestrow
