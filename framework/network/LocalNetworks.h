#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkInterface>

#include <vector>

class QUdpSocket;

namespace kestrow::local_networks {

// The networks the hardware can be found on: interfaces that are up, running,
// not loopback, able to broadcast and hold an IPv4 address. A rig's network
// counts whether or not it leads to the internet.
std::vector<QNetworkInterface> interfaces();

// Sends one datagram, and says how many copies left: one, none when it could
// not be sent, or for the limited broadcast on a network without a route for
// it one through each local network. The kernel sends 255.255.255.255 by a
// route, and a rig's network often has no gateway: there it leaves through
// each interface by name, as the hardware's own broadcasts do.
int send(QUdpSocket& socket, const QByteArray& datagram, const QHostAddress& host, quint16 port);

} // namespace kestrow::local_networks
