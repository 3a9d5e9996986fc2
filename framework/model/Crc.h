#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kestrow {

namespace detail {
constexpr std::array<std::uint16_t, 256> makeCrcCCITTTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        unsigned value = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x8000u) ? (value << 1) ^ 0x1021u : value << 1;
        table[i] = static_cast<std::uint16_t>(value);
    }
    return table;
}
} // namespace detail

// CRC-16/CCITT, polynomial 0x1021, most significant bit first.
inline constexpr std::array<std::uint16_t, 256> crcCCITTLookupTable = detail::makeCrcCCITTTable();

// Runs the table-driven CRC over `data`, starting from `seed` and leaving the
// result there too, so one variable carried across calls gives the CRC of
// everything passed. No initial or final XOR: seed 0 gives CRC-16/XMODEM,
// seed 0xFFFF CRC-16/CCITT-FALSE.
constexpr std::uint16_t calculateCRCCCITT(std::uint16_t& seed, std::span<const std::uint8_t> data)
{
    for (const std::uint8_t byte : data)
        seed = static_cast<std::uint16_t>((seed << 8) ^ crcCCITTLookupTable[((seed >> 8) ^ byte) & 0xFFu]);
    return seed;
}

} // namespace kestrow
