#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

namespace kestrow {

// The contract of the packet decoder, and the receive filter in front of it:
// the only road from the socket into the model. The filter admits a datagram
// by its length and type byte alone and runs that type's decoder on the
// calling thread; the decoders read the device id and payload themselves.
class HardwareResponseHandlerProtocol {
public:
    // A whole received datagram: device id in bytes 0-1, type in byte 2,
    // payload from byte 3.
    using Datagram = std::span<const std::uint8_t>;

    virtual ~HardwareResponseHandlerProtocol() = default;

    // The receive filter. While not accepting it takes nothing. It takes 48-
    // and 65-byte datagrams of the decoded types (and solo-mode answers, which
    // nothing decodes) and firmware answers of any length, runs the decoder
    // before it returns, and answers whether the datagram was taken.
    bool filter(const QByteArray& datagram);
    bool filter(Datagram datagram);

    virtual bool isAcceptingPackets() const = 0;

    virtual void processInputChannelNamesPacket(Datagram datagram) = 0;
    virtual void processOldMixerLevelsResponse(Datagram datagram) = 0;
    virtual void processNewMixerLevelsResponse(Datagram datagram) = 0;
    virtual void processChannelMapAssignmentResponse(Datagram datagram) = 0;
    virtual void processSubmixLevelsResponse(Datagram datagram) = 0;
    virtual void processMixerInfoResponse(Datagram datagram) = 0;
    virtual void processHubPacket(Datagram datagram) = 0;
    virtual void processFirmwareResponsePacket(Datagram datagram) = 0;
};

} // namespace kestrow
