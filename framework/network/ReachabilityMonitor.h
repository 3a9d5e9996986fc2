#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkInformation;

namespace kestrow {

class InterfaceChanges;

// Watches whether a local network (wired or wireless) is reachable, the only kind
// of network on which the hardware can be found. The interfaces decide: a rig's
// network often has no gateway, which a QNetworkInformation backend calls
// disconnected, and a backend may keep saying "online" with every interface down.
// Where a backend loads, its changes only make the monitor look again at once.
// The interfaces are asked again when the kernel reports a change to them, not on
// a clock. Lives on the thread that made it; changes are announced there.
class ReachabilityMonitor : public QObject {
    Q_OBJECT
public:
    enum class Connection { none, localNetwork, cellular };
    Q_ENUM(Connection)

    enum class Backend { automatic, interfaceWatcher };

    // Tells the connection when asked.
    using Probe = std::function<Connection()>;

    explicit ReachabilityMonitor(Backend backend = Backend::automatic, QObject* parent = nullptr);
    // A watcher over a probe of the caller's, asked again whenever the system's
    // interfaces change (polled every `fallbackPollPeriod` where their changes
    // cannot be followed).
    explicit ReachabilityMonitor(Probe probe, QObject* parent = nullptr);
    // A watcher over a probe of the caller's, polled at the given period.
    ReachabilityMonitor(Probe probe, std::chrono::milliseconds pollPeriod, QObject* parent = nullptr);
    ~ReachabilityMonitor() override;

    // Starts announcing: `connectionChanged` follows once with the current connection
    // and again at every change. Returns false when no source could be started.
    bool start();
    void stop();
    bool isAnnouncing() const { return announcing; }
    Connection currentConnection() const { return connection; }

    // A local network while any interface makes one (local_networks::interfaces).
    static Connection probeInterfaces();
    static constexpr std::chrono::milliseconds fallbackPollPeriod{1000};

signals:
    void connectionChanged(kestrow::ReachabilityMonitor::Connection connection);

private:
    bool startNetworkInformation();
    void startWatcher();
    void refresh(bool announceEvenIfSame);

    Backend backend = Backend::automatic;
    Probe probe;
    // None: asked on the interfaces' changes.
    std::optional<std::chrono::milliseconds> pollPeriod;
    QTimer pollTimer;
    std::unique_ptr<InterfaceChanges> interfaceChanges; // while announcing, without a poll period
    QNetworkInformation* information = nullptr;
    QMetaObject::Connection informationReachability;
    QMetaObject::Connection informationMedium;
    Connection connection = Connection::none;
    bool announcing = false;
};

} // namespace kestrow
