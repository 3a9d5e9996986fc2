/*
 * Builds a datagram by appending to one byte vector, starting with the three header bytes from the
 * constructor. Calls chain, and their order alone sets each field's offset.
 */
#include "network/packets/PacketWriter.h"

#include <algorithm>

namespace kestrow {

PacketWriter::PacketWriter(std::uint16_t deviceID, std::uint8_t type)
{
    // Covers the 65-byte packets without reallocation; a longer one still grows.
    packet_.reserve(65);
    byte(static_cast<std::uint8_t>(deviceID >> 8));
    byte(static_cast<std::uint8_t>(deviceID & 0xFF));
    byte(type);
}

PacketWriter& PacketWriter::byte(std::uint8_t value)
{
    packet_.push_back(value);
    return *this;
}

PacketWriter& PacketWriter::bytes(std::span<const std::uint8_t> values)
{
    packet_.insert(packet_.end(), values.begin(), values.end());
    return *this;
}

PacketWriter& PacketWriter::field(const QByteArray& text, std::size_t width)
{
    // The clamp also keeps width - length from wrapping below zero when the text is too long.
    const std::size_t length = std::min<std::size_t>(std::size_t(text.size()), width);
    packet_.insert(packet_.end(), text.begin(), text.begin() + qsizetype(length));
    return repeat(0, width - length);
}

PacketWriter& PacketWriter::repeat(std::uint8_t value, std::size_t count)
{
    packet_.insert(packet_.end(), count, value);
    return *this;
}

PacketWriter& PacketWriter::padTo(std::size_t length)
{
    // Only ever lengthens: a packet already at or past `length` stays as it is.
    if (packet_.size() < length)
        packet_.resize(length, 0);
    return *this;
}

} // namespace kestrow
