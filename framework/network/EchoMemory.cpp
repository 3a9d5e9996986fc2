/*
 * Queues sent datagrams with their times and compares received ones with them byte for byte. Both
 * calls first drop expired entries from the front, which relies on times that do not run
 * backwards.
 */
#include "network/EchoMemory.h"

#include <algorithm>

namespace kestrow {

void EchoMemory::remember(std::span<const std::uint8_t> sent, Clock::time_point now)
{
    forgetBefore(now - window_);
    if (sent_.size() >= capacity_)
        sent_.pop_front();
    sent_.push_back({Packet(sent.begin(), sent.end()), now});
}

bool EchoMemory::isEcho(std::span<const std::uint8_t> received, Clock::time_point now)
{
    forgetBefore(now - window_);
    const auto match = std::find_if(sent_.begin(), sent_.end(), [&](const Sent& entry) {
        return std::equal(entry.bytes.begin(), entry.bytes.end(), received.begin(), received.end());
    });
    if (match == sent_.end())
        return false;
    // One entry goes per match, so a datagram sent twice is recognised twice.
    sent_.erase(match);
    return true;
}

void EchoMemory::forgetBefore(Clock::time_point oldest)
{
    while (!sent_.empty() && sent_.front().at < oldest)
        sent_.pop_front();
}

} // namespace kestrow
