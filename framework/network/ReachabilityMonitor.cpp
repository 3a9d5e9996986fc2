#include "network/ReachabilityMonitor.h"

#include "network/InterfaceChanges.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace kestrow {

ReachabilityMonitor::ReachabilityMonitor(Backend chosenBackend, QObject* parent)
    : ReachabilityMonitor(&ReachabilityMonitor::probeInterfaces, parent)
{
    backend = chosenBackend;
}

ReachabilityMonitor::ReachabilityMonitor(Probe customProbe, QObject* parent)
    : QObject(parent), backend(Backend::interfaceWatcher), probe(std::move(customProbe))
{
    pollTimer.setParent(this);
    connect(&pollTimer, &QTimer::timeout, this, [this] { refresh(false); });
}

ReachabilityMonitor::ReachabilityMonitor(Probe customProbe, std::chrono::milliseconds period, QObject* parent)
    : ReachabilityMonitor(std::move(customProbe), Probe(), period, parent)
{
}

ReachabilityMonitor::ReachabilityMonitor(Probe customProbe, Probe backendAnswer, std::chrono::milliseconds period,
                                         QObject* parent)
    : ReachabilityMonitor(std::move(customProbe), parent)
{
    backendProbe = std::move(backendAnswer);
    pollPeriod = period;
}

ReachabilityMonitor::~ReachabilityMonitor() = default;

bool ReachabilityMonitor::start()
{
    stop();
    announcing = true;
    if (backend == Backend::automatic)
        startNetworkInformation();
    startWatcher();
    return true;
}

void ReachabilityMonitor::stop()
{
    announcing = false;
    pollTimer.stop();
    interfaceChanges.reset();
    disconnect(informationReachability);
    disconnect(informationMedium);
    if (information)
        backendProbe = nullptr;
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
    backendProbe = [this] { return connectionFromNetworkInformation(); };
    auto onChange = [this] { refresh(false); };
    informationReachability = connect(information, &QNetworkInformation::reachabilityChanged, this, onChange);
    informationMedium = connect(information, &QNetworkInformation::transportMediumChanged, this, onChange);
    return true;
}

void ReachabilityMonitor::startWatcher()
{
    if (pollPeriod) {
        pollTimer.start(*pollPeriod);
    } else {
        interfaceChanges = std::make_unique<InterfaceChanges>();
        connect(interfaceChanges.get(), &InterfaceChanges::changed, this, [this] { refresh(false); });
        if (!interfaceChanges->isOpen())
            pollTimer.start(fallbackPollPeriod);
    }
    // The first announcement comes from the event loop, as later ones do.
    QMetaObject::invokeMethod(this, [this] {
        if (announcing)
            refresh(true);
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

ReachabilityMonitor::Connection ReachabilityMonitor::latest() const
{
    const Connection interfaces = probe();
    if (!backendProbe || interfaces == Connection::none)
        return interfaces;
    return backendProbe();
}

void ReachabilityMonitor::refresh(bool announceEvenIfSame)
{
    if (!announcing)
        return;
    const Connection now = latest();
    if (now == connection && !announceEvenIfSame)
        return;
    connection = now;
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
