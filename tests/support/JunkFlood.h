#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kestrow::test {

// Junk datagrams (a type no decoder takes) sent to `port` on loopback as fast
// as `threads` threads can, until destroyed or `limit` each. Unicast reaches
// only the socket bound last to the port: the link's, when it starts after
// the simulator or a listener.
class JunkFlood {
public:
    explicit JunkFlood(quint16 port, int threads = 3, std::size_t limit = 20'000'000)
    {
        for (int i = 0; i < threads; ++i) {
            senders_.emplace_back([this, port, limit] {
                const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(port);
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const char junk[48] = {0x01, 0x01, 0x00};
                for (std::size_t sent = 0; sent < limit && !stop_; ++sent)
                    ::sendto(fd, junk, sizeof junk, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                ::close(fd);
            });
        }
    }
    ~JunkFlood()
    {
        stop_ = true;
        for (std::thread& sender : senders_)
            sender.join();
    }

    JunkFlood(const JunkFlood&) = delete;
    JunkFlood& operator=(const JunkFlood&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> senders_;
};

} // namespace kestrow::test
