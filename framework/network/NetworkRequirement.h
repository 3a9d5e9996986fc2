#pragma once

#include <chrono>
#include <cstdint>

namespace kestrow {

// The constants of the hardware link and of the peer link. The destination,
// the port and the firmware server are only defaults: a system takes its own
// from its settings (the program's from its command line and environment).
struct NetworkRequirement {
    NetworkRequirement() = delete;

    // The application's firmware-install loop sleeps this long after each packet.
    static constexpr std::uint32_t packetSpacingInMicroseconds = 40000;
    // The tick of the main send scheduler: one datagram per tick.
    static constexpr std::chrono::milliseconds packetSpacing{40};

    static constexpr const char* dnsSdDomainName = "local.";
    static constexpr const char* dnsSdServiceType = "_Kestrow._tcp.";
    static constexpr const char* dnsSdServiceName = "Kestrow";

    // Labels of the link's serial queues; each owner makes its own queue.
    static constexpr const char* peerLinkQueueLabel = "kestrow.PeerLinkQueue";
    static constexpr const char* udpReceiveQueueLabel = "kestrow.UDPSendQueue";
    static constexpr const char* udpFilterQueueLabel = "kestrow.UDPFilterQueue";
    static constexpr const char* firmwareUpdateQueueLabel = "kestrow.FirmwareUpdateQueue";

    static constexpr const char* defaultUdpAddress = "255.255.255.255";
    static constexpr std::uint16_t defaultUdpPort = 6970;
    // Placeholder under the reserved "example" domain until the program is
    // told the real firmware server.
    static constexpr const char* defaultFirmwareServerUrl = "http://firmware.kestrow.example/firmware/";
};

} // namespace kestrow
