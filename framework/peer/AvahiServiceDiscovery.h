#pragma once

#include "peer/AvahiQtPoll.h"
#include "peer/ServiceDiscovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <chrono>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <utility>

namespace kestrow {

// ServiceDiscovery on the Avahi daemon, through its native client library on
// Qt's event loop. Lives on the thread that made it. A daemon that is absent,
// stops or restarts is a state, never an error: the client reconnects by
// itself and the observer hears the availability change each time.
class AvahiServiceDiscovery final : public ServiceDiscovery {
public:
    // `type` and `domain` as written in DNS-SD ("_Kestrow._tcp.", "local.").
    AvahiServiceDiscovery(const QString& type, const QString& domain);
    ~AvahiServiceDiscovery() override;

    // Makes discoveries of the peer service (or of `type`, which tests give
    // to keep apart from each other), for PeerLinkController.
    static std::function<std::unique_ptr<ServiceDiscovery>()> factory(const QString& type = QString());

    void setObserver(Observer* observer) override { observer_ = observer; }
    bool isAvailable() const override { return available_; }
    void browse() override;
    void stopBrowsing() override;
    bool isBrowsing() const override { return browser_ != nullptr; }
    void resolve(const QString& name) override;
    void stopResolving() override;
    void publish(const QString& name, std::uint16_t port) override;
    void unpublish() override;

private:
    struct Publication {
        QString name;
        std::uint16_t port;
    };
    // Where one found service was seen: its interface and protocol.
    using Sighting = std::pair<AvahiIfIndex, AvahiProtocol>;

    void connectClient();
    void watchForBus();
    void busFolderChanged();
    void clientStateChanged(AvahiClient* client, AvahiClientState state);
    void forgetClientObjects();
    void browserEvent(AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                      AvahiLookupResultFlags flags);
    void resolverEvent(AvahiIfIndex interface, AvahiResolverEvent event, const char* host,
                       const AvahiAddress* address, std::uint16_t port);
    void lookUpHolders();
    AvahiRecordBrowser* browseServiceRecords(const QString& name, AvahiRecordBrowserCallback callback);
    void holderEvent(AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const void* data,
                     std::size_t size, AvahiLookupResultFlags flags);
    void holderAddressEvent(AvahiIfIndex interface, AvahiResolverEvent event, const AvahiAddress* address);
    void forgetPublication(const QString& name, std::uint16_t port);
    // Whether we published `name` at `port` and have withdrawn it since.
    bool withdrew(const QString& name, std::uint16_t port) const;
    void groupStateChanged(AvahiEntryGroupState state);
    void checkName();
    void stopNameCheck();
    void nameCheckEvent(AvahiBrowserEvent event, const void* data, std::size_t size, AvahiLookupResultFlags flags);
    void register_();
    void renameAndRegister();
    QString lastError() const;

    static void onClient(AvahiClient* client, AvahiClientState state, void* self);
    static void onBrowser(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                          AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                          AvahiLookupResultFlags flags, void* self);
    static void onResolver(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                           const char* name, const char* type, const char* domain, const char* host,
                           const AvahiAddress* address, std::uint16_t port, AvahiStringList*,
                           AvahiLookupResultFlags, void* self);
    static void onHolder(AvahiRecordBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                         const char*, std::uint16_t, std::uint16_t, const void* data, std::size_t size,
                         AvahiLookupResultFlags flags, void* self);
    static void onHolderAddress(AvahiHostNameResolver*, AvahiIfIndex interface, AvahiProtocol,
                                AvahiResolverEvent event, const char*, const AvahiAddress* address,
                                AvahiLookupResultFlags, void* self);
    static void onGroup(AvahiEntryGroup*, AvahiEntryGroupState state, void* self);
    static void onNameCheck(AvahiRecordBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char*,
                            std::uint16_t, std::uint16_t, const void* data, std::size_t size,
                            AvahiLookupResultFlags flags, void* self);

    const QByteArray type_;
    const QByteArray domain_;
    AvahiQtPoll poll_;
    Observer* observer_ = nullptr;
    AvahiClient* client_ = nullptr;
    bool available_ = false;
    AvahiServiceBrowser* browser_ = nullptr;
    std::map<QString, std::map<Sighting, int>> sightings_;
    AvahiServiceResolver* resolver_ = nullptr;
    QString resolving_;
    AvahiProtocol resolvingAddressProtocol_ = AVAHI_PROTO_UNSPEC;
    // When only our own withdrawn record answers a resolve: every holder's
    // record of the name, and the address of the first that is not ours.
    AvahiRecordBrowser* holders_ = nullptr;
    AvahiHostNameResolver* holderAddress_ = nullptr;
    std::uint16_t holderPort_ = 0;
    AvahiEntryGroup* group_ = nullptr;
    std::optional<Publication> publication_;   // wanted, also while the daemon is away
    bool reconnectScheduled_ = false;
    // Without a system bus no client can be made: its socket's folder is
    // watched, and a change there is followed by a few attempts, as the bus
    // may listen a moment after its socket appears.
    std::unique_ptr<QFileSystemWatcher> busWatch_;
    std::unique_ptr<QTimer> busRetry_;
    int busAttempts_ = 0;
    static constexpr int busAttemptsPerChange = 8;
    static constexpr std::chrono::milliseconds firstBusRetry{100};
    std::unique_ptr<QObject> context_;
    // A resolve's lookup goes on asking the network this long after its answer.
    static constexpr std::chrono::milliseconds lookupLinger{3000};
    std::unique_ptr<QTimer> lingering_;
    // Two servers that published one name while apart never probe each
    // other again, and the browsers' shared answers hide the second one: the
    // name's service record is asked for afresh this often, so that another
    // host's answer shows.
    static constexpr std::chrono::milliseconds nameCheckPeriod{3000};
    std::unique_ptr<QTimer> nameCheckTimer_;
    AvahiRecordBrowser* nameCheck_ = nullptr;
    // Our publications since withdrawn, by name and port. One withdrawn as
    // it lost its name got no goodbye, and the caches (our daemon's among
    // them) give it for a while: a resolve passes it over and waits for the
    // live holder's answer.
    std::map<QString, std::set<std::uint16_t>> withdrawn_;
    static constexpr std::chrono::milliseconds passOverWait{2000};
    std::uint64_t resolveSerial_ = 0;   // numbers every resolve
};

} // namespace kestrow
