/*
 * Picks out the usable network interfaces and sends datagrams, with one copy per interface as the
 * fallback for a broadcast that finds no route. The interfaces are listed afresh for each
 * fallback, so it follows the networks present at that moment.
 */
#include "network/LocalNetworks.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>

namespace kestrow::local_networks {

std::vector<QNetworkInterface> interfaces()
{
    std::vector<QNetworkInterface> found;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& candidate : all) {
        const auto flags = candidate.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::CanBroadcast))
            continue;
        const auto entries = candidate.addressEntries();
        const bool holdsIPv4 = std::any_of(entries.begin(), entries.end(), [](const QNetworkAddressEntry& entry) {
            return entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
        });
        if (holdsIPv4)
            found.push_back(candidate);
    }
    return found;
}

int send(QUdpSocket& socket, const QByteArray& datagram, const QHostAddress& host, quint16 port)
{
    if (socket.writeDatagram(datagram, host, port) >= 0)
        return 1;
    // Only a limited broadcast that failed with a network error is tried again; another address or
    // error counts as not sent.
    if (host != QHostAddress(QHostAddress::Broadcast) || socket.error() != QAbstractSocket::NetworkError)
        return 0;
    int copies = 0;
    for (const QNetworkInterface& network : interfaces()) {
        QNetworkDatagram copy(datagram, host, port);
        // The index names the interface to leave by, which stands in for the absent route.
        copy.setInterfaceIndex(uint(network.index()));
        if (socket.writeDatagram(copy) >= 0)
            ++copies;
    }
    return copies;
}

} // namespace kestrow::local_networks
