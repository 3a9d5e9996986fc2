/*
 * Receives UDP datagrams on the loopback interface and returns each with the time the kernel took
 * it in. The constructor opens the socket, asks for timestamps and binds it; a caller checks
 * isBound(), sends to port() and calls receive() once per datagram. Datagrams that come between
 * calls wait in the socket with their stamps, so reading late does not change the spacing
 * measured.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace kestrow::test {

struct StampedDatagram {
    std::vector<std::uint8_t> bytes;
    // Counted from the Unix epoch; stays zero when no stamp came with the datagram.
    std::chrono::nanoseconds arrival; // stamped by the kernel as the datagram arrived
};

// A loopback UDP receiver whose datagrams carry the kernel's arrival time, so
// that measured spacing is the sender's, not the receiving thread's scheduling.
class StampedUdpReceiver {
public:
    StampedUdpReceiver()
    {
        descriptor = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed port lets the kernel pick a free one, which getsockname reads back; if either
        // call fails, boundPort stays 0.
        if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            boundPort = ntohs(address.sin_port);
    }
    ~StampedUdpReceiver() { ::close(descriptor); }
    StampedUdpReceiver(const StampedUdpReceiver&) = delete;
    StampedUdpReceiver& operator=(const StampedUdpReceiver&) = delete;

    bool isBound() const { return boundPort != 0; }
    std::uint16_t port() const { return boundPort; }

    // One datagram if it arrives within the timeout.
    std::optional<StampedDatagram> receive(std::chrono::milliseconds timeout)
    {
        pollfd ready{descriptor, POLLIN, 0};
        if (::poll(&ready, 1, int(timeout.count())) <= 0)
            return std::nullopt;
        std::uint8_t buffer[2048];
        char control[CMSG_SPACE(sizeof(timespec))];
        iovec vector{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        // Room going in, length used coming out: the header walk below relies on the updated
        // value.
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(descriptor, &message, 0);
        if (size < 0)
            return std::nullopt;
        StampedDatagram datagram{{buffer, buffer + size}, {}};
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_TIMESTAMPNS) {
                timespec stamp;
                // Copied out, as the control data need not be aligned for a timespec.
                std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
                datagram.arrival = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
            }
        }
        return datagram;
    }

private:
    int descriptor = -1;
    std::uint16_t boundPort = 0;
};

} // namespace kestrow::test
