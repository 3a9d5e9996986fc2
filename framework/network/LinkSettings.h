#pragma once

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

namespace kestrow {

// Where the hardware link sends and where firmware comes from. Each value keeps
// its default unless overridden; the command line wins over the environment:
//   --udp-address ADDRESS   KESTROW_UDP_ADDRESS   destination of every datagram
//   --udp-port PORT         KESTROW_UDP_PORT      destination port and local port
//   --firmware-url URL      KESTROW_FIRMWARE_URL  base URL of the firmware server
// An override that does not parse is reported in `errors` and leaves the default.
struct LinkSettings {
    QHostAddress udpAddress;
    quint16 udpPort = 0;
    QUrl firmwareServerUrl;
    QStringList errors;

    static LinkSettings fromSources(const QStringList& arguments,
                                    const QProcessEnvironment& environment);
};

} // namespace kestrow
