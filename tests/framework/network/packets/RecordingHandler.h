#pragma once

#include "network/HardwareControlHandlerProtocol.h"

#include <initializer_list>
#include <vector>

namespace kestrow::test {

// Keeps every packet the builders hand over, in order.
class RecordingHandler : public HardwareControlHandlerProtocol {
public:
    explicit RecordingHandler(const SessionSource* sessions = nullptr) : HardwareControlHandlerProtocol(sessions) {}

    AddToQueue addToQueue() override
    {
        return [this](const Packet& packet) { packets.push_back(packet); };
    }

    std::vector<Packet> packets;
};

// The given leading bytes, then zeros up to `length`.
inline Packet bytes(std::initializer_list<std::uint8_t> leading, std::size_t length)
{
    Packet packet(leading);
    packet.resize(length, 0);
    return packet;
}

} // namespace kestrow::test
