#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

namespace kestrow::test {

// New-form levels answers from ids never heard before, about `perSecond` new
// ids a second broadcast to the link's port, until `limit` or until destroyed;
// with `repeatAfter`, each id is sent once more that much later, and with
// `talksFor` as well, again every `repeatAfter` while it talks. With `ids`,
// it goes round that many ids from `firstID`, each heard again at its turn. One that
// answers also answers every versions request it hears for its ids: one to
// its own id, and, for the ids it sent within the last second (or that still
// talk), one to every mixer.
class ForgedIdFlood {
public:
    static constexpr std::uint16_t firstID = 0x2000;
    static constexpr int idCount = 0xD000;
    struct Forger {
        int perSecond = 0;
        int limit = 0;
        std::optional<std::chrono::milliseconds> repeatAfter;
        bool answers = false;
        int ids = idCount;
        std::optional<std::chrono::milliseconds> talksFor = std::nullopt;
    };

    ForgedIdFlood(quint16 port, Forger forger) : sender_([this, port, forger] { run(port, forger); }) {}
    ~ForgedIdFlood()
    {
        stop_ = true;
        sender_.join();
    }
    int sent() const { return sent_; }
    // Every datagram it sent: levels, again, and answers.
    int datagrams() const { return datagrams_; }
    static bool isForged(std::uint16_t id) { return id >= firstID && id < firstID + idCount; }

private:
    static constexpr auto tick = std::chrono::milliseconds(10);

    void run(quint16 port, const Forger& forger)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        if (forger.answers) {
            sockaddr_in any = to;
            any.sin_addr.s_addr = htonl(INADDR_ANY);
            ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
        }
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        const auto send = [&](std::uint16_t id, std::uint8_t type, std::size_t length) {
            QByteArray bytes(static_cast<qsizetype>(length), '\0');
            bytes[0] = static_cast<char>(id >> 8);
            bytes[1] = static_cast<char>(id & 0xFF);
            bytes[2] = static_cast<char>(type);
            ::sendto(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
            ++datagrams_;
        };
        // New ids owed, in hundredths of an id: below 100 a second not every tick sends one.
        int owed = 0;
        // The ids of each tick of the last `window`, with the time they last
        // went and the time they first went.
        struct Tick {
            std::chrono::steady_clock::time_point at;
            std::vector<std::uint16_t> ids;
            std::chrono::steady_clock::time_point since = at;
        };
        std::deque<Tick> ticks;
        const auto window = forger.repeatAfter.value_or(std::chrono::seconds(1));
        for (int n = 0; n < forger.limit && !stop_;) {
            const auto now = std::chrono::steady_clock::now();
            std::vector<std::uint16_t> ids;
            owed += forger.perSecond;
            for (; owed >= 100 && n < forger.limit; owed -= 100, ++n) {
                ids.push_back(static_cast<std::uint16_t>(firstID + n % std::clamp(forger.ids, 1, idCount)));
                send(ids.back(), 0x73, 65);
                ++sent_;
            }
            ticks.push_back({now, std::move(ids)});
            while (now - ticks.front().at >= window) {
                // A forger held back by a busy machine skips a repeat it would
                // send late: its ids never talk for longer than it says.
                if (forger.repeatAfter && now - ticks.front().at < window * 3 / 2) {
                    for (const std::uint16_t id : ticks.front().ids)
                        send(id, 0x73, 65);
                    if (forger.talksFor && now - ticks.front().since + window < *forger.talksFor)
                        ticks.push_back({now, std::move(ticks.front().ids), ticks.front().since});
                }
                ticks.pop_front();
            }
            std::array<std::uint8_t, 128> heard{};
            for (ssize_t length; forger.answers && (length = ::recv(fd, heard.data(), heard.size(), 0)) >= 0;) {
                const auto to = static_cast<std::uint16_t>(heard[0] << 8 | heard[1]);
                if (length != 48 || heard[2] != 0x68 || heard[3] != 0x2C || heard[4] != 0x2E)
                    continue;
                if (isForged(to))
                    send(to, 0x72, 48);
                for (const Tick& sentIDs : to == 0xFFFF ? ticks : std::deque<Tick>()) {
                    for (const std::uint16_t id : sentIDs.ids)
                        send(id, 0x72, 48);
                }
            }
            std::this_thread::sleep_for(tick);
        }
        ::close(fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::atomic<int> datagrams_{0};
    std::thread sender_;
};

} // namespace kestrow::test
