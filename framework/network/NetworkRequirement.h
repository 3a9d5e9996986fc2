#pragma once

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>

namespace kestrow {

// The constants of the hardware link and of the peer link. The destination,
// the port and the firmware server can be overridden (LinkSettings); they are
// read once, on first use, from the command line and the environment.
struct NetworkRequirement {
    NetworkRequirement() = delete;

    // The application's firmware-install loop sleeps this long after each packet.
    static constexpr std::uint32_t packetSpacingInMicroseconds = 40000;
    // The tick of the main send scheduler: one datagram per tick.
    static constexpr std::chrono::milliseconds packetSpacing{40};

    static constexpr const char* bonjourDomainName = "local.";
    static constexpr const char* bonjourServiceType = "_Kestrow._tcp.";
    static constexpr const char* bonjourServiceName = "Kestrow";

    // Labels of the link's serial queues; each owner makes its own queue.
    static constexpr const char* bonjourDelegateQueueLabel = "com.Kestrow.Quenvar.BonjourDelegateQueue";
    static constexpr const char* udpReceiveQueueLabel = "com.Kestrow.Quenvar.UDPSendQueue";
    static constexpr const char* udpFilterQueueLabel = "com.Kestrow.Quenvar.UDPFilterQueue";
    static constexpr const char* firmwareUpdateQueueLabel = "com.Kestrow.Quenvar.FirmwareUpdateQueue";

    static constexpr const char* defaultUdpAddress = "255.255.255.255";
    static constexpr std::uint16_t defaultUdpPort = 6970;
    // Placeholder under the reserved "example" domain until the real firmware
    // server is configured (--firmware-url or KESTROW_FIRMWARE_URL).
    static constexpr const char* defaultFirmwareServerUrl = "http://firmware.kestrow.example/firmware/";

    // Destination of every hardware datagram.
    static QHostAddress udpAddress();
    // Destination port of every datagram and the port the link's socket binds.
    static std::uint16_t udpPort();
    // The firmware server's firmware folder; the released-firmware listing is
    // "released_firmware/" inside it.
    static QUrl firmwareServerUrl();
    // Overrides that were given but could not be used (each is also logged as a
    // warning); a program should report them and not run with the defaults.
    static QStringList overrideErrors();
};

} // namespace kestrow
