#pragma once

#include "network/HardwareControlHandlerProtocol.h"

#include <algorithm>
#include <initializer_list>

namespace kestrow::test {

// The given leading bytes, then zeros up to `length`.
inline Packet bytes(std::initializer_list<std::uint8_t> leading, std::size_t length)
{
    // Sized first: growing a copy of the leading bytes draws GCC's -Warray-bounds at -O3.
    Packet packet(length, 0);
    std::copy_n(leading.begin(), std::min(length, leading.size()), packet.begin());
    return packet;
}

} // namespace kestrow::test
