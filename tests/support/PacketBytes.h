#pragma once

#include "network/HardwareControlHandlerProtocol.h"

#include <initializer_list>

namespace kestrow::test {

// The given leading bytes, then zeros up to `length`.
inline Packet bytes(std::initializer_list<std::uint8_t> leading, std::size_t length)
{
    Packet packet(leading);
    packet.resize(length, 0);
    return packet;
}

} // namespace kestrow::test
