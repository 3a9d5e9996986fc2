#include "network/ReachabilityMonitor.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace kestrow {

ReachabilityMonitor::ReachabilityMonitor(Backend chosenBackend, QObject* parent)
    : QObject(parent), backend(chosenBackend), probe(&ReachabilityMonitor::probeInterfaces)
{
    pollTimer.setParent(this);
    connect(&pollTimer, &QTimer::timeout, this, [this] { refresh(probe(), false); });
}

ReachabilityMonitor::ReachabilityMonitor(Probe customProbe, std::chrono::milliseconds period, QObject* parent)
    : QObject(parent), backend(Backend::interfaceWatcher), probe(std::move(customProbe)), pollPeriod(period)
{
    pollTimer.setParent(this);
    connect(&pollTimer, &QTimer::timeout, this, [this] { refresh(probe(), false); });
}

ReachabilityMonitor::~ReachabilityMonitor() = default;

bool ReachabilityMonitor::start()
{
    stop();
    announcing = true;
    if (backend == Backend::automatic && startNetworkInformation())
        return true;
    startWatcher();
    return true;
}

void ReachabilityMonitor::stop()
{
    announcing = false;
    pollTimer.stop();
    disconnect(informationReachability);
    disconnect(informationMedium);
    information = nullptr;
}

bool ReachabilityMonitor::startNetworkInformation()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    information = QNetworkInformation::instance();
    // A backend without a live service behind it (no network manager in a private
    // namespace, say) answers "unknown"; the interfaces know better then.
    if (!information || information->reachability() == QNetworkInformation::Reachability::Unknown) {
        information = nullptr;
        return false;
    }
    auto onChange = [this] { refresh(connectionFromNetworkInformation(), false); };
    informationReachability = connect(information, &QNetworkInformation::reachabilityChanged, this, onChange);
    informationMedium = connect(information, &QNetworkInformation::transportMediumChanged, this, onChange);
    // The first announcement comes from the event loop, as later ones do.
    QMetaObject::invokeMethod(this, [this] {
        if (announcing && information)
            refresh(connectionFromNetworkInformation(), true);
    }, Qt::QueuedConnection);
    return true;
}

void ReachabilityMonitor::startWatcher()
{
    pollTimer.start(pollPeriod);
    QMetaObject::invokeMethod(this, [this] {
        if (announcing)
            refresh(probe(), true);
    }, Qt::QueuedConnection);
}

ReachabilityMonitor::Connection ReachabilityMonitor::connectionFromNetworkInformation() const
{
    using Reachability = QNetworkInformation::Reachability;
    switch (information->reachability()) {
    case Reachability::Local:
    case Reachability::Site:
    case Reachability::Online:
        return information->transportMedium() == QNetworkInformation::TransportMedium::Cellular
            ? Connection::cellular
            : Connection::localNetwork;
    case Reachability::Unknown:
    case Reachability::Disconnected:
        break;
    }
    return Connection::none;
}

void ReachabilityMonitor::refresh(Connection latest, bool announceEvenIfSame)
{
    if (!announcing || (latest == connection && !announceEvenIfSame))
        return;
    connection = latest;
    emit connectionChanged(connection);
}

ReachabilityMonitor::Connection ReachabilityMonitor::probeInterfaces()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& candidate : interfaces) {
        const auto flags = candidate.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::CanBroadcast))
            continue;
        const auto entries = candidate.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return Connection::localNetwork;
        }
    }
    return Connection::none;
}

} // namespace kestrow
