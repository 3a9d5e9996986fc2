#pragma once

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace kestrow::test {

// A UDP port that nothing in this network holds at the moment, for a test of
// its own: tests running side by side never hear each other.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::AnyIPv4, 0))
        return 0;
    return probe.localPort();
}

// Broadcasts may only go out inside the private network that
// scripts/in-test-network.sh makes; its veth pair tells it apart.
inline bool insideTestNetwork()
{
    return QNetworkInterface::interfaceFromName(QStringLiteral("kestrow0")).isValid();
}

} // namespace kestrow::test
