/*
 * Runs a probe whenever something hints at a network change and emits the result when it differs
 * from the last one. The hints come from a poll timer, the interface watcher or
 * QNetworkInformation, and they all end in refresh(), which alone updates the stored connection.
 * start() queues one forced refresh; stop() cuts off the sources.
 */
#include "network/ReachabilityMonitor.h"

#include "network/InterfaceChanges.h"
#include "network/LocalNetworks.h"

#include <QNetworkInformation>

namespace kestrow {

ReachabilityMonitor::ReachabilityMonitor(Backend chosenBackend, QObject* parent)
    : ReachabilityMonitor(&ReachabilityMonitor::probeInterfaces, parent)
{
    // The constructor delegated to has already set interfaceWatcher, so the caller's choice must
    // be stored after it.
    backend = chosenBackend;
}

ReachabilityMonitor::ReachabilityMonitor(Probe customProbe, QObject* parent)
    : QObject(parent), backend(Backend::interfaceWatcher), probe(std::move(customProbe))
{
    // As a child the timer follows the monitor through moveToThread.
    pollTimer.setParent(this);
    connect(&pollTimer, &QTimer::timeout, this, [this] { refresh(false); });
}

ReachabilityMonitor::ReachabilityMonitor(Probe customProbe, std::chrono::milliseconds period, QObject* parent)
    : ReachabilityMonitor(std::move(customProbe), parent)
{
    pollPeriod = period;
}

ReachabilityMonitor::~ReachabilityMonitor() = default;

bool ReachabilityMonitor::start()
{
    // A second start() would otherwise connect the information signals twice.
    stop();
    announcing = true;
    if (backend == Backend::automatic)
        startNetworkInformation();
    // Runs whether or not a backend loaded, since the backend only adds hints.
    startWatcher();
    return true;
}

void ReachabilityMonitor::stop()
{
    // Makes a first refresh still waiting in the event loop do nothing.
    announcing = false;
    pollTimer.stop();
    interfaceChanges.reset();
    disconnect(informationReachability);
    disconnect(informationMedium);
    // Qt owns the instance, so only the pointer is dropped.
    information = nullptr;
}

bool ReachabilityMonitor::startNetworkInformation()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    information = QNetworkInformation::instance();
    // Only a backend with a live service behind it tells of changes; one without
    // (no network manager in a private namespace, say) answers "unknown".
    if (!information || information->reachability() == QNetworkInformation::Reachability::Unknown) {
        information = nullptr;
        return false;
    }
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

void ReachabilityMonitor::refresh(bool announceEvenIfSame)
{
    if (!announcing)
        return;
    const Connection now = probe();
    if (now == connection && !announceEvenIfSame)
        return;
    // Stored before the signal, so that a slot calling currentConnection() reads the new value.
    connection = now;
    emit connectionChanged(connection);
}

ReachabilityMonitor::Connection ReachabilityMonitor::probeInterfaces()
{
    return local_networks::interfaces().empty() ? Connection::none : Connection::localNetwork;
}

} // namespace kestrow
