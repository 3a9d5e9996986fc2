/*
 * Puts sent datagrams of the one type that is decoded on receipt into an echo memory, one entry
 * per copy sent, and checks received datagrams against it.
 */
#include "network/OwnEchoGuard.h"

#include "network/UDPPacket.h"

namespace kestrow {

namespace {

bool decodedOnReceipt(const Packet& packet)
{
    // The size test must come first, as it guards the index read.
    return packet.size() > UDPPacket::PACKET_TYPE_INDEX
        && packet[UDPPacket::PACKET_TYPE_INDEX] == std::uint8_t(UDPPacket::INPUT_CHANNEL_NAMES_PACKET_TYPE);
}

} // namespace

void OwnEchoGuard::sent(const Packet& packet, int copies, Clock::time_point now)
{
    if (!decodedOnReceipt(packet))
        return;
    for (int copy = 0; copy < copies; ++copy)
        recent_.remember(packet, now);
}

bool OwnEchoGuard::isEcho(const QByteArray& datagram, Clock::time_point now)
{
    return recent_.isEcho({reinterpret_cast<const std::uint8_t*>(datagram.constData()), std::size_t(datagram.size())},
                          now);
}

} // namespace kestrow
