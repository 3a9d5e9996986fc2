#pragma once

#include "support/TestHost.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stop_token>

namespace kestrow::test {

// A raw TCP connection from a test host to a copy, that sends whatever bytes
// a test likes and throws away what it hears. Plain blocking calls with
// bounds, so that a thread of its own may drive it without an event loop.
class HostConnection {
public:
    // From `source` when given, one of the host's own addresses (TestHost::addAddress()).
    HostConnection(const TestHost& from, const QHostAddress& to, quint16 port, const QHostAddress& source = {})
        : fd_(from.tcpSocket())
    {
        if (fd_ < 0)
            return;
        if (!source.isNull()) {
            sockaddr_in own{};
            own.sin_family = AF_INET;
            own.sin_addr.s_addr = htonl(source.toIPv4Address());
            if (::bind(fd_, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
                close();
                return;
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(to.toIPv4Address());
        // The bridge answers at once: refused or accepted.
        timeval bound{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            close();
    }
    ~HostConnection() { close(); }
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Sends all of `bytes`, waiting while the copy does not read, at most
    // `bound` and not once `stop` is requested; false once the copy has
    // closed the connection, the bound passed or the stop was requested.
    bool send(const QByteArray& bytes, std::chrono::milliseconds bound = std::chrono::seconds(5),
              const std::stop_token& stop = {})
    {
        const QDeadlineTimer deadline(bound);
        qsizetype sent = 0;
        while (isOpen() && sent < bytes.size()) {
            if (!drain())
                return false;
            pollfd writable{fd_, POLLOUT, 0};
            if (::poll(&writable, 1, 20) <= 0) {
                if (deadline.hasExpired() || stop.stop_requested())
                    return false;
                continue;
            }
            const ssize_t count = ::send(fd_, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent),
                                         MSG_DONTWAIT | MSG_NOSIGNAL);
            if (count < 0 && errno != EAGAIN && errno != EINTR)
                close();
            else if (count > 0)
                sent += count;
        }
        return isOpen();
    }

    // Reads and drops what has arrived; false once the copy closed.
    bool drain()
    {
        char buffer[65536];
        for (int read = 0; read < 16 && isOpen(); ++read) {
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0)
                continue;
            if (count == 0 || (errno != EAGAIN && errno != EINTR))
                close();
            break;
        }
        return isOpen();
    }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
};

} // namespace kestrow::test
