#pragma once

#include "network/EchoMemory.h"
#include "network/packets/Packet.h"

#include <QByteArray>

#include <chrono>

namespace kestrow {

// A broadcast comes back to the socket that sent it. The channel-name blocks we
// send to a hub share their type and size with the hub's own names answer, and
// decoding our own block would store its placeholder names, and a later hub's
// block-relative offsets, as real names. The guard remembers what was sent of
// such types in an echo memory and recognises each echo once.
// Used on the link thread only.
class OwnEchoGuard {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds echoWindow{2};
    // Enough for every block of four full hubs several times over.
    static constexpr std::size_t capacity = 64;

    // Remembers a sent datagram when a received one could be mistaken for it:
    // each of the `copies` that left comes back.
    void sent(const Packet& packet, int copies, Clock::time_point now = Clock::now());
    // True, and forgotten, when the datagram is one we sent within the window.
    bool isEcho(const QByteArray& datagram, Clock::time_point now = Clock::now());

private:
    EchoMemory recent_{echoWindow, capacity};
};

} // namespace kestrow
