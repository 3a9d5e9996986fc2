#include "network/OwnEchoGuard.h"

#include "network/UDPPacket.h"

#include <algorithm>

namespace kestrow {

namespace {

bool decodedOnReceipt(const Packet& packet)
{
    return packet.size() > UDPPacket::PACKET_TYPE_INDEX
        && packet[UDPPacket::PACKET_TYPE_INDEX] == std::uint8_t(UDPPacket::INPUT_CHANNEL_NAMES_PACKET_TYPE);
}

} // namespace

void OwnEchoGuard::sent(const Packet& packet, Clock::time_point now)
{
    if (!decodedOnReceipt(packet))
        return;
    forgetBefore(now - echoWindow);
    if (recent_.size() == capacity)
        recent_.pop_front();
    recent_.push_back({QByteArray(reinterpret_cast<const char*>(packet.data()), qsizetype(packet.size())), now});
}

bool OwnEchoGuard::isEcho(const QByteArray& datagram, Clock::time_point now)
{
    forgetBefore(now - echoWindow);
    const auto match = std::find_if(recent_.begin(), recent_.end(),
                                    [&](const Sent& sentDatagram) { return sentDatagram.bytes == datagram; });
    if (match == recent_.end())
        return false;
    recent_.erase(match);
    return true;
}

void OwnEchoGuard::forgetBefore(Clock::time_point oldest)
{
    while (!recent_.empty() && recent_.front().at < oldest)
        recent_.pop_front();
}

} // namespace kestrow
