#pragma once

#include "peer/PeerFrameReader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrow {

// The bytes that all connections of one link may hold in frames not yet
// complete, so that many peers each sending a part of a large frame cannot
// bloat the copy. Used on one thread.
class PartialFrameBudget {
public:
    explicit PartialFrameBudget(std::size_t limit) : limit_(limit) {}
    // Moves a connection's share from `before` to `after`; false when that
    // would pass the limit (and nothing is taken).
    bool change(std::size_t before, std::size_t after)
    {
        if (after > before && held_ - before + after > limit_)
            return false;
        held_ = held_ - before + after;
        return true;
    }
    std::size_t held() const { return held_; }

private:
    const std::size_t limit_;
    std::size_t held_ = 0;
};

// One TCP connection between two copies: frames in, frames out. Lives on the
// thread that made it. Every connection sends TCP keep-alives often, so a peer
// that vanished without a goodbye is noticed within seconds, and a heartbeat
// message every second, so that a peer that hangs (a stopped process whose
// system still answers) is noticed when it falls silent. A connection the
// peer's system has not taken within the silence bound is dropped too: the
// system would try a host that is gone for minutes.
class PeerConnection final : public QObject {
public:
    struct KeepAlive {
        std::chrono::seconds idle{2};
        std::chrono::seconds interval{1};
        int probes = 3;
        std::chrono::milliseconds heartbeat{1000};
        std::chrono::milliseconds silence{4000};
    };

    struct Limits {
        std::size_t maximumFrameSize = PeerFrameReader::defaultMaximumFrameSize;
        // Bytes written and not yet taken by the peer; a peer that stops
        // reading is dropped rather than buffered for without end.
        qint64 maximumWriteBacklog = 16 * 1024 * 1024;
        PartialFrameBudget* budget = nullptr;   // optional, shared, outlives the connection
        // The time the frames of one peer may take to handle in a second, on
        // average; beyond it its bytes wait (in the system, which slows the
        // peer) until the time it took has drained at that rate, however long
        // one frame took, so that one peer cannot stall the others. Zero: no bound.
        std::chrono::milliseconds maximumBusyPerSecond{250};
        // What a connection that leaves reads at most, taken or not: the rest
        // of the largest sync a server writes (within its write backlog bound
        // and the systems' buffers) and what follows until the peer closes.
        qint64 maximumLeavingBytes = 32 * 1024 * 1024;
        // How long a connection that leaves reads at most: long enough for a
        // loaded server to write the sync of the largest session and then
        // read what came after it; a peer that hangs without closing holds no
        // more than this socket until then.
        std::chrono::milliseconds leavingBound{60000};
    };

    struct Handlers {
        std::function<void()> connected;
        std::function<void(const QByteArray& frame)> frame;
        // Once, when the connection is gone for whatever reason; the error
        // text is empty for an orderly close.
        std::function<void(const QString& error)> closed;
    };

    // Takes `socket` (connected, connecting, or about to be asked to connect).
    PeerConnection(std::unique_ptr<QTcpSocket> socket, Limits limits, KeepAlive keepAlive, Handlers handlers);
    ~PeerConnection() override;

    void write(const QByteArray& bytes);
    // Hands what is written to the system now, as far as it takes it without
    // waiting, rather than at the next turn of the event loop.
    void flush();
    // Sends what is queued and closes this side only; what the peer still
    // sends is read until it closes too (or the keep-alives find it gone), at
    // most for `leavingBound` and `maximumLeavingBytes`: its whole frames go
    // to `lastFrames`, if given, until it answers false; the rest is dropped.
    // Closing with unread bytes would make the system reset the connection
    // and drop what the peer had not read yet. No other handler is called any
    // more; the connection deletes itself when done, or goes with `keeper`.
    void leave(QObject& keeper, std::function<bool(const QByteArray& frame)> lastFrames = {});
    // What this side sends, and the connection with it, is given up on when
    // the peer's system has not acknowledged it within `bound`: a peer cut
    // off never does, and the system would send it again for minutes.
    void boundUnacknowledged(std::chrono::milliseconds bound);
    // Closes at once; `closed` is not called.
    void abort();

    // The error text `closed` gets when the peer has been silent too long.
    static QString silenceError() { return QStringLiteral("has been silent too long"); }
    static QString unansweredError() { return QStringLiteral("did not take the connection in time"); }

    bool isConnected() const;
    // Whether the peer's system ever took the connection.
    bool wasTaken() const { return taken_; }
    std::optional<QString> peerHost() const;
    std::uint16_t peerPort() const;
    std::optional<QString> localHost() const;
    std::uint16_t localPort() const;

private:
    void applyKeepAlive();
    bool madeBySystem() const;
    void startHeartbeat();
    void beat();
    void readAvailable();
    void closeWritingWhenSent();
    // Whether the system took any of what waits.
    bool handOver();
    bool overBusyBound();
    bool hasUnreadBytes() const;
    void chargeBudget();
    bool withinLeavingBound(qint64 read);
    void drop(const QString& why);
    void finish(const QString& error);

    std::unique_ptr<QTcpSocket> socket_;
    PeerFrameReader reader_;
    const KeepAlive keepAlive_;
    const Limits limits_;
    std::size_t charged_ = 0;   // our share of limits_.budget
    bool backlogged_ = false;   // being dropped for what it did not read
    QTimer heartbeat_;
    QElapsedTimer heard_;       // since the peer last sent a byte
    QElapsedTimer busyClock_;
    qint64 drainedAt_ = 0;      // on busyClock_, in nanoseconds
    double busyOwed_ = 0;       // handling time in nanoseconds not yet drained
    bool resumeScheduled_ = false;
    Handlers handlers_;
    bool finished_ = false;
    bool handingOver_ = false;   // within a write's hand-over to the system
    bool taken_ = false;
    bool leaving_ = false;
    std::function<bool(const QByteArray& frame)> lastFrames_;
    qint64 readSinceLeaving_ = 0;
};

} // namespace kestrow
