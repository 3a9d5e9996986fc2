#pragma once

#include "peer/PeerFrameReader.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrow {

// One TCP connection between two copies: frames in, frames out. Lives on the
// thread that made it. Every connection sends TCP keep-alives often, so a peer
// that vanished without a goodbye is noticed within seconds.
class PeerConnection final : public QObject {
public:
    struct KeepAlive {
        std::chrono::seconds idle{2};
        std::chrono::seconds interval{1};
        int probes = 3;
    };

    struct Handlers {
        std::function<void()> connected;
        std::function<void(const QByteArray& frame)> frame;
        // Once, when the connection is gone for whatever reason; the error
        // text is empty for an orderly close.
        std::function<void(const QString& error)> closed;
    };

    // Takes `socket` (connected or connecting).
    PeerConnection(std::unique_ptr<QTcpSocket> socket, std::size_t maximumFrameSize, KeepAlive keepAlive,
                   Handlers handlers);
    ~PeerConnection() override;

    void write(const QByteArray& bytes);
    // Sends what is queued, then closes; `closed` follows.
    void disconnectGracefully();
    // Closes at once; `closed` is not called.
    void abort();

    bool isConnected() const;
    std::optional<QString> peerHost() const;
    std::uint16_t peerPort() const;
    std::optional<QString> localHost() const;
    std::uint16_t localPort() const;

private:
    void applyKeepAlive();
    void readAvailable();
    void finish(const QString& error);

    std::unique_ptr<QTcpSocket> socket_;
    PeerFrameReader reader_;
    const KeepAlive keepAlive_;
    Handlers handlers_;
    bool finished_ = false;
};

} // namespace kestrow
