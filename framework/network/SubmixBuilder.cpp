#include "network/SubmixBuilder.h"

namespace kestrow {

SubmixBuilder::SubmixBuilder(RequestLevels requestLevels, std::chrono::milliseconds expiry, Clock clock)
    : requestLevels_(std::move(requestLevels)), expiry_(expiry), clock_(std::move(clock))
{
}

bool SubmixBuilder::insertUnfinished(std::uint16_t, std::uint16_t, int)
{
    return false;
}

void SubmixBuilder::receiveSubmixChannels(std::span<const std::uint8_t>, std::uint16_t) {}

void SubmixBuilder::receiveSubmixLevels(std::span<const std::uint8_t>, std::uint16_t) {}

} // namespace kestrow
