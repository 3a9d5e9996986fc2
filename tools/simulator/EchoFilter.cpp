/*
 * Keeps sent packets in order of sending, so both the age limit and the capacity drop from the
 * front; this needs callers to pass times that do not go backwards.
 */
#include "EchoFilter.h"

#include <algorithm>

namespace kestrow {

void EchoFilter::remember(const Packet& sent, Clock::time_point now)
{
    forgetOlderThan(now - memory);
    if (sent_.size() >= capacity)
        sent_.pop_front();
    sent_.push_back({sent, now});
}

bool EchoFilter::isEcho(const Packet& received, Clock::time_point now)
{
    forgetOlderThan(now - memory);
    const auto match =
        std::find_if(sent_.begin(), sent_.end(), [&](const Entry& entry) { return entry.bytes == received; });
    if (match == sent_.end())
        return false;
    // Just one entry goes, so a packet remembered twice is recognised twice.
    sent_.erase(match);
    return true;
}

void EchoFilter::forgetOlderThan(Clock::time_point cutoff)
{
    while (!sent_.empty() && sent_.front().at < cutoff)
        sent_.pop_front();
}

} // namespace kestrow
