#pragma once

#include "network/packets/Packet.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kestrow::test {

// Expected datagrams written field by field: bytes({0x01, 0x02, 0x73}, run(0x10, 16), zeros(7)).
inline Packet bytes(std::initializer_list<std::vector<std::uint8_t>> fields)
{
    Packet out;
    for (const auto& field : fields)
        out.insert(out.end(), field.begin(), field.end());
    return out;
}

// `count` bytes counting up from `first`.
inline std::vector<std::uint8_t> run(std::uint8_t first, int count)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(first + i));
    return out;
}

inline std::vector<std::uint8_t> repeat(std::uint8_t value, int count)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(count), value);
}

inline std::vector<std::uint8_t> zeros(int count)
{
    return repeat(0x00, count);
}

// `fields` zero-filled to `length` bytes: a packet of the application's.
inline Packet padded(std::size_t length, std::initializer_list<std::vector<std::uint8_t>> fields)
{
    Packet out = bytes(fields);
    out.resize(length, 0x00);
    return out;
}

} // namespace kestrow::test
