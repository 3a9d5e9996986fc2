#pragma once

#include "network/packets/Packet.h"

#include <chrono>
#include <cstddef>
#include <deque>

namespace kestrow {

// Broadcasts come back to the socket that sent them. Most of our answers are
// told apart from the application's packets by their type, but a hub's names
// response has the same type and length as the application's name packet, and
// a corrupted answer can look like anything; those are remembered here for a
// short while and recognised by their bytes when they come back.
class EchoFilter {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds memory{2000};
    static constexpr std::size_t capacity = 1024;

    void remember(const Packet& sent, Clock::time_point now);
    // True (and forgotten) when `received` is one we sent and have not yet heard back.
    bool isEcho(const Packet& received, Clock::time_point now);

    std::size_t size() const { return sent_.size(); }

private:
    void forgetOlderThan(Clock::time_point cutoff);

    struct Entry {
        Packet bytes;
        Clock::time_point at;
    };
    std::deque<Entry> sent_;
};

} // namespace kestrow
