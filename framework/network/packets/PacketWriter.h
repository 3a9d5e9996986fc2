#pragma once

#include "network/packets/Packet.h"

#include <QByteArray>

#include <cstdint>
#include <span>

namespace kestrow {

// Appends the fields of one datagram in wire order, header first.
class PacketWriter {
public:
    // Device id high byte, low byte, then the type byte.
    PacketWriter(std::uint16_t deviceID, std::uint8_t type);

    PacketWriter& byte(std::uint8_t value);
    PacketWriter& bytes(std::span<const std::uint8_t> values);
    // `text` followed by zeros to fill `width` bytes; the caller fits it first.
    PacketWriter& field(const QByteArray& text, std::size_t width);
    PacketWriter& repeat(std::uint8_t value, std::size_t count);
    PacketWriter& padTo(std::size_t length);

    std::size_t size() const { return packet_.size(); }
    Packet take() { return std::move(packet_); }

private:
    Packet packet_;
};

} // namespace kestrow
