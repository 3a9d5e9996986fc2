#pragma once

#include "model/Hub.h"

#include <cstdint>

namespace kestrow::test {

inline Hub hubAt(std::uint8_t position, std::uint16_t id, Hub::ChannelCount count)
{
    Hub hub;
    hub.positionInHubChain = position;
    hub.id = id;
    hub.channelCount = count;
    return hub;
}

} // namespace kestrow::test
