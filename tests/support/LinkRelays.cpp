/*
 * Relays TCP connections between numbered copies over loopback, so that a test can cut, restore,
 * reset or add to the traffic of a pair. A route is a listening port; each connection accepted
 * there becomes a pipe of two sockets, and pump() carries bytes and closes across it while the
 * pair may talk. Sides and vanished copies decide that, for new connections and for open pipes
 * alike. All of this state lives on one relay thread. The public methods run their work there and
 * block until it is done, so calling them from that thread would deadlock.
 */
#include "support/LinkRelays.h"

#include "support/ForgedMadeOver.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <list>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrow::test {

// Holds the listeners, pipes and rules, and is used on the relay thread alone, which is why it
// needs no mutex.
class LinkRelays::Ways : public QObject {
public:
    // Gives the same port again for a from, to and port already routed, and 0 when no listener
    // could be opened. The way has a direction: from 1 to 2 and from 2 to 1 are separate
    // listeners.
    std::uint16_t route(int from, int to, std::uint16_t port)
    {
        const auto key = std::make_tuple(from, to, port);
        if (const auto found = listeners_.find(key); found != listeners_.end())
            return found->second.server->serverPort();
        Listener listener;
        listener.server = std::make_unique<QTcpServer>(this);
        if (!listener.server->listen(QHostAddress(QHostAddress::LocalHost), 0))
            return 0;
        QTcpServer* raw = listener.server.get();
        QObject::connect(raw, &QTcpServer::newConnection, this, [this, raw, key, from, to, port] {
            while (QTcpSocket* near = raw->nextPendingConnection()) {
                // A filler that reached the queue while the way was closed comes out here like a
                // real connection; its port tells it apart. Erasing the port as it is met lets a
                // later real connection use that number.
                if (listeners_.at(key).strays.erase(near->peerPort())) {
                    delete near;
                    continue;
                }
                open(from, to, port, near);
            }
        });
        // Stored before answer() runs, because the handler above looks the listener up by its key.
        // A new listener starts open, so answer() acts here only if the pair is already cut.
        const auto made = listeners_.emplace(key, std::move(listener)).first;
        answer(made->second, passes(from, to));
        return raw->serverPort();
    }

    void setSide(int copy, int side)
    {
        sides_[copy] = side;
        // Listeners first, then pipes: pumping moves on whatever waited in pipes whose way has
        // just opened.
        answerAll();
        pumpAll();
    }

    void setVanished(int copy, bool vanished)
    {
        if (vanished)
            vanished_.insert(copy);
        else
            vanished_.erase(copy);
        answerAll();
        pumpAll();
    }

    void setForger(int copy) { claims_.setForger(copy); }

    // Picks the newest pipe of this direction that is up at both ends. True means the frame was
    // taken; it may still wait in the pipe for a frame boundary.
    bool inject(int from, int to, const QByteArray& frame)
    {
        for (auto pipe = pipes_.rbegin(); pipe != pipes_.rend(); ++pipe) {
            if (pipe->from == from && pipe->to == to && !pipe->nearDone && !pipe->farDone && passes(*pipe) && pipe->far
                && pipe->far->state() == QAbstractSocket::ConnectedState) {
                pipe->injected += frame;
                // A reverse iterator's base() is one past its element, so for the last pipe base()
                // is end() and prev() gives that pipe. The pump may erase it, hence the return
                // straight after.
                pump(std::prev(pipe.base()));
                return true;
            }
        }
        return false;
    }

    void reset(int copy)
    {
        for (Pipe& pipe : pipes_) {
            if (pipe.from != copy && pipe.to != copy)
                continue;
            // abort() drops unsent and unread bytes, so neither end gets the rest. The pumpAll()
            // below then finds closed, empty sockets and clears away pipes whose way is open.
            pipe.near->abort();
            if (pipe.far)
                pipe.far->abort();
        }
        pumpAll();
    }

    ~Ways() override
    {
        // The sockets have no parent and the fillers are bare descriptors, so nothing else would
        // release them.
        for (Pipe& pipe : pipes_) {
            delete pipe.near;
            delete pipe.far;
        }
        for (auto& [key, listener] : listeners_) {
            for (const int filler : listener.fillers)
                ::close(filler);
        }
    }

private:
    // A listener whose way is closed takes no connection: its system's queue
    // of connections not yet accepted is held full by connections of our own,
    // so that it drops a newcomer's SYN and the newcomer's connect hangs.
    struct Listener {
        std::unique_ptr<QTcpServer> server;
        bool closed = false;
        std::vector<int> fillers;           // our own connections, while closed
        std::set<std::uint16_t> strays;     // their ports, to drop once accepted
    };
    // The queue holds one more than the backlog.
    static constexpr int closedBacklog = 1;
    // One relayed connection: `near` was accepted from copy `from`, `far` is our own connection on
    // to `port`. `far` stays null until the way is first open to a pump.
    struct Pipe {
        int from;
        int to;
        std::uint16_t port;
        QTcpSocket* near;
        QTcpSocket* far = nullptr;
        bool nearDone = false;   // closed by its copy, all it sent read
        bool farDone = false;
        ForgedMadeOver::Way fromNear;
        ForgedMadeOver::Way fromFar;
        QByteArray injected;   // towards `to`, once its frame so far is whole
    };

    int sideOf(int copy) const
    {
        // A copy that was not given a side is on side 0, so all copies can talk until a test parts
        // them.
        const auto found = sides_.find(copy);
        return found == sides_.end() ? 0 : found->second;
    }
    bool passes(int from, int to) const
    {
        return sideOf(from) == sideOf(to) && !vanished_.count(from) && !vanished_.count(to);
    }
    bool passes(const Pipe& pipe) const { return passes(pipe.from, pipe.to); }

    void answer(Listener& listener, bool answers)
    {
        // Nothing to do when the listener is already as wanted: answers true with closed false, or
        // answers false with closed true. Without this, a second cut would add more fillers.
        if (answers != listener.closed)
            return;
        listener.closed = !answers;
        const int descriptor = static_cast<int>(listener.server->socketDescriptor());
        if (!answers) {
            listener.server->pauseAccepting();
            ::listen(descriptor, closedBacklog);
            // With a backlog of 1 this runs for 0 and 1, making the two connections that fill the
            // queue.
            for (int filled = 0; filled <= closedBacklog; ++filled) {
                if (const int filler = fill(listener.server->serverPort()); filler >= 0)
                    listener.fillers.push_back(filler);
            }
            return;
        }
        ::listen(descriptor, listener.server->listenBacklogSize());
        // The ports must be noted before the close, after which they can't be asked for, and
        // before accepting resumes, so that the handler knows the strays. A filler still
        // connecting has no peer and is not noted.
        for (const int filler : listener.fillers) {
            sockaddr_in local{};
            socklen_t size = sizeof local;
            sockaddr_in peer{};
            socklen_t peerSize = sizeof peer;
            // One that got into the queue is accepted once the listener takes connections again.
            if (::getpeername(filler, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0
                && ::getsockname(filler, reinterpret_cast<sockaddr*>(&local), &size) == 0)
                listener.strays.insert(ntohs(local.sin_port));
            ::close(filler);
        }
        listener.fillers.clear();
        listener.server->resumeAccepting();
    }

    // A connection to our own listener, never read; -1 when none could be made.
    static int fill(std::uint16_t port)
    {
        // Non-blocking, as a connect to a full queue would otherwise hang the relay thread.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (filler < 0)
            return -1;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(filler, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return filler;
    }

    void answerAll()
    {
        for (auto& [key, listener] : listeners_)
            answer(listener, passes(std::get<0>(key), std::get<1>(key)));
    }

    void open(int from, int to, std::uint16_t port, QTcpSocket* near)
    {
        // Takes the socket from its server, which would otherwise delete it too; from here on the
        // pipe owns it.
        near->setParent(nullptr);
        pipes_.push_back(Pipe{from, to, port, near, nullptr, false, false, claims_.way(from), claims_.way(to), {}});
        const auto pipe = std::prev(pipes_.end());
        watch(near);
        pump(pipe);
    }

    // Queued: a write or a close may signal at once, inside pump().
    void watch(QTcpSocket* socket)
    {
        // Looks the socket up afresh by its address, since the pipe may be gone by the time a
        // queued call arrives; then nothing happens.
        const auto again = [this, socket] {
            for (auto it = pipes_.begin(); it != pipes_.end(); ++it) {
                if (it->near == socket || it->far == socket) {
                    pump(it);
                    return;
                }
            }
        };
        QObject::connect(socket, &QTcpSocket::readyRead, this, again, Qt::QueuedConnection);
        QObject::connect(socket, &QTcpSocket::connected, this, again, Qt::QueuedConnection);
        QObject::connect(socket, &QTcpSocket::readChannelFinished, this, again, Qt::QueuedConnection);
        QObject::connect(socket, &QTcpSocket::disconnected, this, again, Qt::QueuedConnection);
        QObject::connect(socket, &QTcpSocket::errorOccurred, this, again, Qt::QueuedConnection);
    }

    void pumpAll()
    {
        for (auto it = pipes_.begin(); it != pipes_.end();) {
            // Taken beforehand, because pump() may erase the pipe it is given.
            const auto next = std::next(it);
            pump(it);
            it = next;
        }
    }

    // Moves what each end sent to the other, and a close after it.
    void pump(std::list<Pipe>::iterator pipe)
    {
        // On a cut way bytes and closes stay unhandled in the sockets, so both ends see silence,
        // not a broken connection, until the way opens again.
        if (!passes(*pipe))
            return;
        if (!pipe->far) {
            pipe->far = new QTcpSocket;
            watch(pipe->far);
            pipe->far->connectToHost(QHostAddress(QHostAddress::LocalHost), pipe->port);
            return;
        }
        const bool farUp = pipe->far->state() == QAbstractSocket::ConnectedState;
        // A refused connection ends up here as well as a closed one. Unread bytes hold the mark
        // back, so that they can still be passed on.
        if (!farUp && pipe->far->state() != QAbstractSocket::ConnectingState
            && pipe->far->state() != QAbstractSocket::HostLookupState && pipe->far->bytesAvailable() == 0)
            pipe->farDone = true;
        if (farUp && pipe->near->bytesAvailable() > 0)
            pipe->far->write(claims_.pass(pipe->fromNear, pipe->near->readAll()));
        // An injected frame put inside a half-sent one would garble both, so it waits until
        // nothing partial is left from the near end.
        if (farUp && !pipe->injected.isEmpty() && pipe->fromNear.partial.isEmpty()) {
            pipe->far->write(pipe->injected);
            pipe->injected.clear();
        }
        if (pipe->near->state() == QAbstractSocket::ConnectedState && pipe->far->bytesAvailable() > 0)
            pipe->near->write(claims_.pass(pipe->fromFar, pipe->far->readAll()));
        // Judged after the near end's bytes were passed on. If it sent 10 bytes and closed while
        // `far` was still connecting, those 10 keep nearDone false until `far` is up and has been
        // given them.
        if (pipe->near->state() != QAbstractSocket::ConnectedState && pipe->near->bytesAvailable() == 0)
            pipe->nearDone = true;
        if (pipe->nearDone && pipe->far->state() == QAbstractSocket::ConnectedState)
            pipe->far->disconnectFromHost();
        if (pipe->farDone && pipe->near->state() == QAbstractSocket::ConnectedState)
            pipe->near->disconnectFromHost();
        // Erased only once both ends are finished; the iterator is invalid afterwards, and queued
        // calls for these sockets find no pipe.
        if (pipe->nearDone && pipe->farDone) {
            pipe->near->deleteLater();
            pipe->far->deleteLater();
            pipes_.erase(pipe);
        }
    }

    // Entries stay until the end, so a port handed out by route() remains valid.
    std::map<std::tuple<int, int, std::uint16_t>, Listener> listeners_;
    // A list, because iterators to other pipes must survive adding and erasing.
    std::list<Pipe> pipes_;
    std::map<int, int> sides_;
    std::set<int> vanished_;
    ForgedMadeOver claims_;
};

LinkRelays::LinkRelays() : ways_(new Ways)
{
    thread_.setObjectName(QStringLiteral("LinkRelays"));
    // Moved before the thread starts and without a parent, which moveToThread() requires.
    ways_->moveToThread(&thread_);
    thread_.start();
}

LinkRelays::~LinkRelays()
{
    // Deleted on its own thread, where its sockets live, and while the event loop still runs to
    // take the call; only then may the thread quit.
    QMetaObject::invokeMethod(ways_, [this] { delete ways_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

std::uint16_t LinkRelays::route(int from, int to, std::uint16_t port)
{
    std::uint16_t routed = 0;
    // Capturing locals by reference is sound because the call blocks until the lambda has run.
    QMetaObject::invokeMethod(ways_, [&] { routed = ways_->route(from, to, port); }, Qt::BlockingQueuedConnection);
    return routed;
}

void LinkRelays::setSide(int copy, int side)
{
    QMetaObject::invokeMethod(ways_, [this, copy, side] { ways_->setSide(copy, side); },
                              Qt::BlockingQueuedConnection);
}

void LinkRelays::reset(int copy)
{
    QMetaObject::invokeMethod(ways_, [this, copy] { ways_->reset(copy); }, Qt::BlockingQueuedConnection);
}

void LinkRelays::setForger(int copy)
{
    QMetaObject::invokeMethod(ways_, [this, copy] { ways_->setForger(copy); }, Qt::BlockingQueuedConnection);
}

bool LinkRelays::inject(int from, int to, const QByteArray& frame)
{
    bool injected = false;
    QMetaObject::invokeMethod(ways_, [&] { injected = ways_->inject(from, to, frame); }, Qt::BlockingQueuedConnection);
    return injected;
}

void LinkRelays::setVanished(int copy, bool vanished)
{
    QMetaObject::invokeMethod(ways_, [this, copy, vanished] { ways_->setVanished(copy, vanished); },
                              Qt::BlockingQueuedConnection);
}

} // namespace kestrow::test
