#pragma once

#include "network/packets/Packet.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <span>

namespace kestrow {

// Broadcasts come back to the socket that sent them. An echo memory keeps
// what was sent for a short while and recognises each copy once when it comes
// back, so that our own datagram is not taken for another device's. Both sides
// of the link use it: the application for its channel-name blocks, the
// simulator for its answers. Not thread-safe: its owner guards it.
class EchoMemory {
public:
    using Clock = std::chrono::steady_clock;

    EchoMemory(Clock::duration window, std::size_t capacity) : window_(window), capacity_(capacity) {}

    // The oldest is forgotten when `capacity` datagrams are held.
    void remember(std::span<const std::uint8_t> sent, Clock::time_point now);
    // True, and that copy forgotten, when `received` was sent within the window.
    bool isEcho(std::span<const std::uint8_t> received, Clock::time_point now);

    std::size_t size() const { return sent_.size(); }
    Clock::duration window() const { return window_; }
    std::size_t capacity() const { return capacity_; }

private:
    struct Sent {
        Packet bytes;
        Clock::time_point at;
    };
    void forgetBefore(Clock::time_point oldest);

    const Clock::duration window_;
    const std::size_t capacity_;
    std::deque<Sent> sent_;
};

} // namespace kestrow
