/*
 * Finds, resolves and publishes DNS-SD services through the Avahi daemon and reports to an
 * observer. The state callback of the client made by connectClient sets available_, which gates
 * browsing, resolving and registering; when the daemon is lost, the objects made on the client are
 * freed but the wanted publication is kept. Browser events fill sightings_, from which resolve
 * picks an interface and protocol. Answers that are our own withdrawn records are passed over in
 * favour of another holder of the name. A published name is looked up again at intervals to notice
 * a second holder.
 */
#include "peer/AvahiServiceDiscovery.h"

#include "network/NetworkLog.h"
#include "network/NetworkRequirement.h"

#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTimer>

#include <netinet/in.h>

namespace kestrow {

namespace {

// Avahi spells names without the final dot.
QByteArray withoutFinalDot(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    // "local." and "local" both give "local", so browsing, resolving and publishing use one
    // spelling.
    while (bytes.endsWith('.'))
        bytes.chop(1);
    return bytes;
}

// A link-local IPv6 address is only usable with the interface it came from.
std::optional<QHostAddress> hostAddress(const AvahiAddress* address, AvahiIfIndex interface)
{
    if (!address)
        return std::nullopt;
    // Avahi keeps an IPv4 address in network byte order and QHostAddress takes the number in host
    // order; without ntohl the four bytes would come out reversed on a little-endian machine.
    if (address->proto == AVAHI_PROTO_INET)
        return QHostAddress(ntohl(address->data.ipv4.address));
    if (address->proto == AVAHI_PROTO_INET6) {
        QHostAddress host(address->data.ipv6.address);
        // A negative index names no interface (AVAHI_IF_UNSPEC is -1), so it is not made into a
        // scope.
        if (host.isLinkLocal() && interface >= 0)
            host.setScopeId(QString::number(interface));
        return host;
    }
    return std::nullopt;
}

// A service record's target (in wire form, labels uncompressed, lower case,
// with its final dot) and port; none when it is malformed.
struct ServiceTarget {
    QByteArray host;
    std::uint16_t port = 0;
    // Ranked as "host:port".
    QString ranked() const { return QString::fromUtf8(host) + QLatin1Char(':') + QString::number(port); }
};
std::optional<ServiceTarget> serviceTarget(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The data is priority, weight and port, two bytes each, and then the target name. The
    // shortest name is the single zero byte of the root, hence 7.
    if (!bytes || size < 7)
        return std::nullopt;
    ServiceTarget target;
    // The port is big-endian: bytes 0x1F and 0x90 give 31 * 256 + 144 = 8080.
    target.port = static_cast<std::uint16_t>((static_cast<unsigned>(bytes[4]) << 8) | bytes[5]);
    // Each label is a length byte and that many characters, and a zero length ends the name: 3 foo
    // 5 local 0 becomes "foo.local.". Data that runs out before the zero leaves the loop and gives
    // none.
    for (std::size_t at = 6; at < size;) {
        const std::size_t length = bytes[at++];
        if (length == 0) {
            target.host = target.host.toLower();
            return target;
        }
        // A DNS label has at most 63 bytes. A compression pointer has its two top bits set, which
        // makes it at least 192, so it is refused here too. The second test keeps append within
        // the data.
        if (length > 63 || at + length > size)
            return std::nullopt;
        target.host.append(reinterpret_cast<const char*>(bytes + at), static_cast<qsizetype>(length)).append('.');
        at += length;
    }
    return std::nullopt;
}

} // namespace

// Both timers are made before connectClient, because avahi_client_new may call clientStateChanged
// before it returns and forgetClientObjects stops both. The connections have context_ as their
// receiver, so they end when it is destroyed.
AvahiServiceDiscovery::AvahiServiceDiscovery(const QString& type, const QString& domain)
    : type_(withoutFinalDot(type)), domain_(withoutFinalDot(domain)), context_(std::make_unique<QObject>())
    , lingering_(std::make_unique<QTimer>())
{
    lingering_->setSingleShot(true);
    lingering_->setInterval(lookupLinger);
    QObject::connect(lingering_.get(), &QTimer::timeout, context_.get(), [this] { stopResolving(); });
    nameCheckTimer_ = std::make_unique<QTimer>();
    nameCheckTimer_->setInterval(nameCheckPeriod);
    QObject::connect(nameCheckTimer_.get(), &QTimer::timeout, context_.get(), [this] { checkName(); });
    connectClient();
}

// The type is settled when factory is called and copied into the function it returns, so each
// discovery made by that function looks for the same type; an empty type gives the default one.
std::function<std::unique_ptr<ServiceDiscovery>()> AvahiServiceDiscovery::factory(const QString& type)
{
    const QString serviceType = type.isEmpty() ? QString::fromLatin1(NetworkRequirement::dnsSdServiceType) : type;
    return [serviceType]() -> std::unique_ptr<ServiceDiscovery> {
        return std::make_unique<AvahiServiceDiscovery>(serviceType,
                                                       QString::fromLatin1(NetworkRequirement::dnsSdDomainName));
    };
}

AvahiServiceDiscovery::~AvahiServiceDiscovery()
{
    // Cleared first, so that nothing freed below can report to the observer. The client is freed
    // here in the body, while the member poll_ still exists to take back its watches and timeouts.
    observer_ = nullptr;
    forgetClientObjects();
    if (client_)
        avahi_client_free(client_);
}

// With AVAHI_CLIENT_NO_FAIL the client exists without a daemon and connects
// when one appears; without a system bus it cannot be made, and is made
// again when the bus appears.
void AvahiServiceDiscovery::connectClient()
{
    int error = 0;
    client_ = avahi_client_new(poll_.poll(), AVAHI_CLIENT_NO_FAIL, &AvahiServiceDiscovery::onClient, this, &error);
    if (client_) {
        if (busWatch_)
            qCInfo(peerLinkLog) << "DNS-SD client made: the system bus is back";
        // A folder change reaches connectClient through busRetry_, not directly, so the watcher is
        // not destroyed inside its own signal.
        busWatch_.reset();
        if (busRetry_)
            busRetry_->stop();   // it may be what called us
        busAttempts_ = 0;
        return;
    }
    // watchForBus makes busWatch_ and only success resets it, so a run of failures is logged once.
    if (!busWatch_)
        qCWarning(peerLinkLog).noquote() << QStringLiteral("No DNS-SD client: %1; trying again when the system bus appears")
                                                .arg(QString::fromUtf8(avahi_strerror(error)));
    watchForBus();
}

namespace {
// The system bus's socket as libdbus finds it; none for an address that is no path.
std::optional<QString> systemBusSocket()
{
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS",
                                                 QStringLiteral("unix:path=/run/dbus/system_bus_socket"));
    const QString prefix = QStringLiteral("unix:path=");
    // An address can list several transports separated by semicolons, each with further keys after
    // a comma: "unix:path=/a/bus,guid=1;tcp:" gives "/a/bus". Only the first transport is looked
    // at.
    if (!address.startsWith(prefix))
        return std::nullopt;
    return address.mid(prefix.size()).section(QLatin1Char(';'), 0, 0).section(QLatin1Char(','), 0, 0);
}
} // namespace

// The nearest folder on the way to the socket that exists is watched, so a
// folder made later is seen too.
void AvahiServiceDiscovery::watchForBus()
{
    if (!busWatch_) {
        busWatch_ = std::make_unique<QFileSystemWatcher>();
        QObject::connect(busWatch_.get(), &QFileSystemWatcher::directoryChanged, context_.get(),
                         [this] { busFolderChanged(); });
    }
    if (!busRetry_) {
        busRetry_ = std::make_unique<QTimer>();
        busRetry_->setSingleShot(true);
        QObject::connect(busRetry_.get(), &QTimer::timeout, context_.get(), [this] { connectClient(); });
    }
    const auto socket = systemBusSocket();
    if (!socket) {
        qCWarning(peerLinkLog) << "The system bus is not at a path: its return cannot be watched";
        return;
    }
    // With /run/dbus missing, /run is watched. Since this runs after each failed attempt, the
    // watch moves on to /run/dbus once that folder exists.
    QDir folder = QFileInfo(*socket).absoluteDir();
    while (!folder.exists() && !folder.isRoot())
        folder.setPath(QFileInfo(folder.path()).path());
    const QString watched = folder.path();
    if (busWatch_->directories() != QStringList{watched}) {
        if (!busWatch_->directories().isEmpty())
            busWatch_->removePaths(busWatch_->directories());
        busWatch_->addPath(watched);
    }
    // A folder change sets busAttempts_ to 1; failures after it wait 2, 4, then 8 times
    // firstBusRetry and so on, until the count reaches busAttemptsPerChange. At 0 no retry is
    // timed and only a folder change leads to another attempt.
    if (busAttempts_ > 0 && busAttempts_ < busAttemptsPerChange) {
        busRetry_->start(firstBusRetry * (1 << busAttempts_));
        ++busAttempts_;
    }
}

// A burst of changes comes down to one attempt, since each change restarts the same single-shot
// timer. Each change also gives a full new set of retries.
void AvahiServiceDiscovery::busFolderChanged()
{
    if (client_)
        return;
    busAttempts_ = 1;
    busRetry_->start(0);
}

void AvahiServiceDiscovery::clientStateChanged(AvahiClient* client, AvahiClientState state)
{
    // register_ below, and an observer that browses as soon as it hears of the daemon, need
    // client_ before connectClient has had the result to assign.
    if (!client_)
        client_ = client;   // the first call comes from inside avahi_client_new()
    const bool wasAvailable = available_;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        available_ = true;
        if (publication_ && !group_)
            register_();
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The daemon renames the host; our records are registered again once it runs.
        if (group_)
            avahi_entry_group_reset(group_);
        break;
    case AVAHI_CLIENT_CONNECTING:
        available_ = false;
        break;
    case AVAHI_CLIENT_FAILURE:
        available_ = false;
        qCWarning(peerLinkLog) << "DNS-SD daemon lost:" << avahi_strerror(avahi_client_errno(client));
        // A client that failed is spent: make a new one, outside Avahi's callback.
        if (!reconnectScheduled_) {
            // A failure reported again before the timer runs starts no second reconnect.
            reconnectScheduled_ = true;
            QTimer::singleShot(0, context_.get(), [this] {
                reconnectScheduled_ = false;
                forgetClientObjects();
                if (client_)
                    avahi_client_free(client_);
                client_ = nullptr;
                connectClient();
            });
        }
        break;
    }
    // The observer hears only of a change, and of a loss only after the lookups are gone. It has
    // to call browse again when the daemon is back, because nothing here restarts the browser.
    if (available_ != wasAvailable) {
        if (!available_)
            forgetClientObjects();
        if (observer_)
            observer_->discoveryAvailabilityChanged(available_);
    }
}

// May run twice for one loss, at the state change and again before the reconnect, so each pointer
// is cleared after its free. It must run while the client still exists. The sightings go without
// serviceRemoved calls. publication_ stays, and with group_ empty the next running state registers
// it again.
void AvahiServiceDiscovery::forgetClientObjects()
{
    if (browser_)
        avahi_service_browser_free(browser_);
    browser_ = nullptr;
    sightings_.clear();
    stopResolving();
    stopNameCheck();
    if (group_)
        avahi_entry_group_free(group_);
    group_ = nullptr;
}

// Does nothing while the daemon is away or a search is already running. The search covers all
// interfaces and both protocols, so one service can be reported several times; browserEvent folds
// those reports into one.
void AvahiServiceDiscovery::browse()
{
    if (!available_ || browser_)
        return;
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.constData(),
                                         domain_.constData(), static_cast<AvahiLookupFlags>(0),
                                         &AvahiServiceDiscovery::onBrowser, this);
    if (!browser_)
        qCCritical(peerLinkLog) << "NetServiceBrowser did not search." << lastError();
    else
        qCInfo(peerLinkLog) << "NetServiceBrowser will begin searching";
}

// The observer gets no serviceRemoved for what was seen. As sightings_ is emptied, a later browse
// reports the same services as found once more.
void AvahiServiceDiscovery::stopBrowsing()
{
    if (!browser_)
        return;
    avahi_service_browser_free(browser_);
    browser_ = nullptr;
    sightings_.clear();
    qCInfo(peerLinkLog) << "NetServiceBrowser stopped searching";
}

void AvahiServiceDiscovery::browserEvent(AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                                         const char* name, AvahiLookupResultFlags flags)
{
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        // Only our own publication is left out: another copy's service may
        // carry the name ours has at this moment (two servers of a split LAN).
        if (flags & AVAHI_LOOKUP_RESULT_OUR_OWN)
            return;
        const QString service = QString::fromUtf8(name);
        // Sightings are counted by interface and protocol. A service seen on interface 2 over IPv4
        // and over IPv6 has two entries: serviceFound goes out with the first, and serviceRemoved
        // when both have gone.
        auto& seen = sightings_[service];
        const bool first = seen.empty();
        ++seen[{interface, protocol}];
        if (first && observer_)
            observer_->serviceFound(service);
        return;
    }
    case AVAHI_BROWSER_REMOVE: {
        const QString service = QString::fromUtf8(name);
        const auto found = sightings_.find(service);
        // A name that was never entered, such as our own publication left out above, has nothing
        // to remove.
        if (found == sightings_.end())
            return;
        const auto sighting = found->second.find({interface, protocol});
        if (sighting != found->second.end() && --sighting->second <= 0)
            found->second.erase(sighting);
        if (found->second.empty()) {
            sightings_.erase(found);
            if (observer_)
                observer_->serviceRemoved(service);
        }
        return;
    }
    case AVAHI_BROWSER_FAILURE:
        qCCritical(peerLinkLog) << "NetServiceBrowser did not search." << lastError();
        // browse refuses to start while browser_ is set, so a failed browser has to be cleared
        // before a new search is possible.
        if (browser_)
            avahi_service_browser_free(browser_);
        browser_ = nullptr;
        sightings_.clear();
        return;
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_ALL_FOR_NOW:
        return;
    }
}

// Ends an earlier resolve and starts one for a name that browsing has seen. The answer comes
// through resolverEvent or, when our own withdrawn record is in the way, through
// holderAddressEvent. A name not in sightings_, or a daemon that is away, is reported as failed
// before this returns.
void AvahiServiceDiscovery::resolve(const QString& name)
{
    stopResolving();
    const auto found = sightings_.find(name);
    if (!available_ || found == sightings_.end() || found->second.empty()) {
        if (observer_)
            observer_->resolveFailed(name, QStringLiteral("not found"));
        return;
    }
    // An IPv4 sighting is resolved to an IPv4 address: a daemon that speaks
    // both answers with AAAA records over IPv4 too. Only a service seen over
    // IPv6 alone is reached over IPv6, scoped to its interface.
    Sighting where = found->second.begin()->first;
    // The first sighting stands unless there is an IPv4 one: a service seen on interface 2 over
    // IPv6 and on interface 3 over IPv4 is asked for on 3.
    for (const auto& [sighting, count] : found->second) {
        if (sighting.second == AVAHI_PROTO_INET) {
            where = sighting;
            break;
        }
    }
    const AvahiProtocol addressProtocol = where.second == AVAHI_PROTO_INET ? AVAHI_PROTO_INET : AVAHI_PROTO_UNSPEC;
    const QByteArray service = name.toUtf8();
    resolving_ = name;
    // holderEvent asks for the same kind of address when it follows another holder.
    resolvingAddressProtocol_ = addressProtocol;
    // Lets a pass-over timer left from an earlier resolve see that it is out of date, even when
    // the new resolve is for the same name.
    ++resolveSerial_;
    resolver_ = avahi_service_resolver_new(client_, where.first, where.second, service.constData(),
                                           type_.constData(), domain_.constData(), addressProtocol,
                                           static_cast<AvahiLookupFlags>(0), &AvahiServiceDiscovery::onResolver,
                                           this);
    if (!resolver_ && observer_)
        observer_->resolveFailed(name, lastError());
}

// Ends the resolver, both holder lookups and the linger together, without telling the observer. An
// empty resolving_ is the mark that no answer is awaited; the lookup callbacks and the pass-over
// timer test it.
void AvahiServiceDiscovery::stopResolving()
{
    if (resolver_)
        avahi_service_resolver_free(resolver_);
    resolver_ = nullptr;
    if (holders_)
        avahi_record_browser_free(holders_);
    holders_ = nullptr;
    if (holderAddress_)
        avahi_host_name_resolver_free(holderAddress_);
    holderAddress_ = nullptr;
    resolving_.clear();
    lingering_->stop();
}

// An answer goes one of three ways: our own withdrawn record is passed over and the resolve goes
// on, a found service is reported while its lookup lingers, and a failure ends the lookup and is
// reported.
void AvahiServiceDiscovery::resolverEvent(AvahiIfIndex interface, AvahiResolverEvent event, const char* host,
                                          const AvahiAddress* address, std::uint16_t port)
{
    // One answer per resolve; what the lookup hears later only refreshes the daemon's cache.
    if (resolving_.isEmpty())
        return;
    const char* ownHost = client_ ? avahi_client_get_host_name_fqdn(client_) : nullptr;
    // Host names compare without regard to case. The host alone does not decide: another copy on
    // this host, on a port we have not withdrawn, is reported like any other service.
    if (event == AVAHI_RESOLVER_FOUND && host && ownHost && qstricmp(host, ownHost) == 0) {
        if (withdrew(resolving_, port)) {
            qCInfo(peerLinkLog).noquote() << "Passed over our own withdrawn record of" << resolving_;
            // The resolve keeps giving it first; the live holder's record
            // is looked for among all the name's records.
            lookUpHolders();
            // When only that one answers for a while, the resolve fails and is tried again.
            QTimer::singleShot(passOverWait, context_.get(), [this, serial = resolveSerial_] {
                // The resolve may have been answered, stopped or replaced during the wait. If
                // several passed-over answers each started a timer, the first to fire clears
                // resolving_ and the others end here.
                if (serial != resolveSerial_ || resolving_.isEmpty())
                    return;
                // Copied because stopResolving clears resolving_, and because the observer may
                // start a new resolve from inside its call.
                const QString name = resolving_;
                stopResolving();
                if (observer_)
                    observer_->resolveFailed(name, QStringLiteral("only our own withdrawn record answers"));
            });
            return;
        }
    }
    // With the name cleared, further answers from the lingering lookup end at the test at the top.
    const QString service = resolving_;
    resolving_.clear();
    const QString error = lastError();
    // An answer from the cache comes before the daemon has asked the network,
    // and freeing the lookup now would withdraw its question: a record withdrawn
    // without a goodbye (a service that lost a name collision, our own among
    // them) would then answer for the name until it expires, never displaced
    // by the live server's reply. So the lookup lingers a while.
    if (event == AVAHI_RESOLVER_FOUND)
        lingering_->start();
    else
        stopResolving();
    if (!observer_)
        return;
    if (event != AVAHI_RESOLVER_FOUND) {
        observer_->resolveFailed(service, error);
        return;
    }
    ResolvedService resolved;
    resolved.name = service;
    resolved.port = port;
    // The list is made before an address is known to be usable, so a service without one is
    // reported with an empty list rather than with none.
    resolved.addresses.emplace();
    if (const auto host = hostAddress(address, interface))
        resolved.addresses->push_back(*host);
    observer_->serviceResolved(resolved);
}

// Runs for each passed-over answer, but one record lookup serves the whole resolve.
void AvahiServiceDiscovery::lookUpHolders()
{
    if (!holders_)
        holders_ = browseServiceRecords(resolving_, &AvahiServiceDiscovery::onHolder);
}

// Every service record of the name that the network gives; none when the
// name cannot be one.
AvahiRecordBrowser* AvahiServiceDiscovery::browseServiceRecords(const QString& name,
                                                                AvahiRecordBrowserCallback callback)
{
    // The join escapes dots in the service name, so the name stays a single label; a result too
    // long for the buffer is an error and gives no lookup.
    char fullName[AVAHI_DOMAIN_NAME_MAX];
    if (avahi_service_name_join(fullName, sizeof fullName, name.toUtf8().constData(), type_.constData(),
                                domain_.constData())
        < 0)
        return nullptr;
    return avahi_record_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, fullName, AVAHI_DNS_CLASS_IN,
                                    AVAHI_DNS_TYPE_SRV, static_cast<AvahiLookupFlags>(0), callback, this);
}

// Follows the first record that comes from elsewhere than this host's daemon and is not our
// withdrawn one, by asking for its host's address. Once holderAddress_ is set, later records are
// turned away.
void AvahiServiceDiscovery::holderEvent(AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                                        const void* data, std::size_t size, AvahiLookupResultFlags flags)
{
    if (event != AVAHI_BROWSER_NEW || (flags & AVAHI_LOOKUP_RESULT_LOCAL) || resolving_.isEmpty() || holderAddress_)
        return;
    const auto target = serviceTarget(data, size);
    const char* ownHost = avahi_client_get_host_name_fqdn(client_);
    if (!target || !ownHost)
        return;
    // The client gives its name without a final dot and perhaps with capitals, while serviceTarget
    // gives lower case with the dot: "Studio.local" has to become "studio.local." to match.
    if (target->host == QByteArray(ownHost).toLower() + '.' && withdrew(resolving_, target->port))
        return;
    // The address lookup brings no port, so the record's port waits here for holderAddressEvent.
    holderPort_ = target->port;
    holderAddress_ = avahi_host_name_resolver_new(client_, interface, protocol, target->host.constData(),
                                                  resolvingAddressProtocol_, static_cast<AvahiLookupFlags>(0),
                                                  &AvahiServiceDiscovery::onHolderAddress, this);
}

// Completes a resolve that resolverEvent left open, from the holder's address and the port kept by
// holderEvent. A failed lookup is not reported here; the pass-over timer then ends the resolve.
void AvahiServiceDiscovery::holderAddressEvent(AvahiIfIndex interface, AvahiResolverEvent event,
                                               const AvahiAddress* address)
{
    const auto host = event == AVAHI_RESOLVER_FOUND ? hostAddress(address, interface) : std::nullopt;
    if (!host || resolving_.isEmpty())
        return;
    ResolvedService resolved;
    resolved.name = resolving_;
    resolved.port = holderPort_;
    resolved.addresses.emplace(1, *host);
    qCInfo(peerLinkLog).noquote() << "Found the live holder of" << resolved.name;
    // The name is already copied into resolved, so it may be cleared. The lookups end here without
    // a linger, and the empty resolving_ stops the pass-over timer from reporting a failure.
    stopResolving();
    if (observer_)
        observer_->serviceResolved(resolved);
}

void AvahiServiceDiscovery::forgetPublication(const QString& name, std::uint16_t port)
{
    // A few are plenty: a copy publishes anew only when it serves anew.
    if (withdrawn_.size() > 16)
        withdrawn_.clear();
    // The limit above counts names, and one name can have several ports. With 17 names held, the
    // next call empties the list and then enters its own.
    withdrawn_[name].insert(port);
}

bool AvahiServiceDiscovery::withdrew(const QString& name, std::uint16_t port) const
{
    const auto withdrawn = withdrawn_.find(name);
    return withdrawn != withdrawn_.end() && withdrawn->second.contains(port);
}

// unpublish notes the earlier name and port as withdrawn and frees their group, so register_
// starts with a new one. While the daemon is away the publication waits in publication_ for
// clientStateChanged.
void AvahiServiceDiscovery::publish(const QString& name, std::uint16_t port)
{
    unpublish();
    publication_ = Publication{name, port};
    if (available_)
        register_();
}

// Also the way out of a failed registration. The name and port are noted before the reset that
// drops them, and freeing the group takes its records back from the daemon.
void AvahiServiceDiscovery::unpublish()
{
    stopNameCheck();
    if (publication_)
        forgetPublication(publication_->name, publication_->port);
    publication_.reset();
    if (group_)
        avahi_entry_group_free(group_);
    group_ = nullptr;
}

// Needs publication_ to be set and the daemon available. A return after the commit means only that
// the daemon accepted the group; the name is established when groupStateChanged hears so. An error
// other than a collision, or a sixteenth collision, ends the publication and is reported.
void AvahiServiceDiscovery::register_()
{
    if (!group_)
        group_ = avahi_entry_group_new(client_, &AvahiServiceDiscovery::onGroup, this);
    if (!group_) {
        const QString error = lastError();
        publication_.reset();
        if (observer_)
            observer_->publishFailed(error);
        return;
    }
    // After a collision on the network the group still holds the service under its old name, which
    // has to go before the renamed one is added.
    avahi_entry_group_reset(group_);
    // A name another service holds is renamed ("Kestrow #2") and tried again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = publication_->name.toUtf8();
        const int result = avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                         static_cast<AvahiPublishFlags>(0), name.constData(),
                                                         type_.constData(), domain_.constData(), nullptr,
                                                         publication_->port, nullptr);
        if (result == AVAHI_ERR_COLLISION) {
            // Taken on this very daemon (another copy on this host): told at
            // once, not when the renamed publication is established.
            if (observer_)
                observer_->publicationCollided(publication_->name);
            char* alternative = avahi_alternative_service_name(name.constData());
            // Storing the new name in publication_ makes published report, and unpublish note, the
            // name really in use. Avahi allocated the string, so avahi_free releases it.
            publication_->name = QString::fromUtf8(alternative);
            avahi_free(alternative);
            continue;
        }
        if (result >= 0 && avahi_entry_group_commit(group_) >= 0)
            return;
        break;
    }
    // Taken before unpublish makes further calls on the client.
    const QString error = lastError();
    unpublish();
    if (observer_)
        observer_->publishFailed(error);
}

// Names count upwards from the one in use: after "Kestrow #2" comes "Kestrow #3". register_ then
// reuses the group that collided.
void AvahiServiceDiscovery::renameAndRegister()
{
    char* alternative = avahi_alternative_service_name(publication_->name.toUtf8().constData());
    publication_->name = QString::fromUtf8(alternative);
    avahi_free(alternative);
    qCInfo(peerLinkLog).noquote() << "Service name taken; publishing as" << publication_->name;
    register_();
}

void AvahiServiceDiscovery::groupStateChanged(AvahiEntryGroupState state)
{
    // The cases below read publication_, which is empty once unpublish has run.
    if (!publication_)
        return;
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        // Checks begin once the name is established. The timer repeats, and the first check comes
        // one full nameCheckPeriod from now.
        nameCheckTimer_->start();
        if (observer_)
            observer_->published(publication_->name);
        return;
    case AVAHI_ENTRY_GROUP_COLLISION: {
        stopNameCheck();
        // Someone else on the network holds the name: tell before renaming.
        const QString taken = publication_->name;
        // Noted under the old name, before the rename, so that resolving this name passes over the
        // record we just lost.
        forgetPublication(taken, publication_->port);
        if (observer_)
            observer_->publicationCollided(taken);
        // Tested again because the observer may have called unpublish during the call above.
        if (publication_)
            renameAndRegister();
        return;
    }
    case AVAHI_ENTRY_GROUP_FAILURE: {
        const QString error = lastError();
        unpublish();
        if (observer_)
            observer_->publishFailed(error);
        return;
    }
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        return;
    }
}

// A new lookup asks the network at once; one kept would ask ever more rarely.
void AvahiServiceDiscovery::checkName()
{
    if (nameCheck_)
        avahi_record_browser_free(nameCheck_);
    nameCheck_ = nullptr;
    if (!publication_ || !available_)
        return;
    nameCheck_ = browseServiceRecords(publication_->name, &AvahiServiceDiscovery::onNameCheck);
}

// Runs when the name is given up, lost to another service or left without a daemon; the next
// established state starts the timer again.
void AvahiServiceDiscovery::stopNameCheck()
{
    nameCheckTimer_->stop();
    if (nameCheck_)
        avahi_record_browser_free(nameCheck_);
    nameCheck_ = nullptr;
}

// Looks for a second holder of our published name and tells the observer which of the two ranks
// lower. Both copies compare the same two strings, so one hears true and the other false, and they
// agree without a message between them.
void AvahiServiceDiscovery::nameCheckEvent(AvahiBrowserEvent event, const void* data, std::size_t size,
                                           AvahiLookupResultFlags flags)
{
    if (event != AVAHI_BROWSER_NEW || (flags & AVAHI_LOOKUP_RESULT_LOCAL) || !publication_ || !observer_)
        return;
    const auto target = serviceTarget(data, size);
    const char* host = avahi_client_get_host_name_fqdn(client_);
    if (!target || !host)
        return;
    const QString rival = target->ranked();
    // Has to be spelled as ranked() spells it, with the final dot that the client's name lacks:
    // host "Studio.local" and port 7000 give "studio.local.:7000".
    const QString own = QString::fromUtf8(host).toLower() + QStringLiteral(".:") + QString::number(publication_->port);
    // Our own record heard back from the network is no rival.
    if (rival == own)
        return;
    qCInfo(peerLinkLog).noquote() << "Service name" << publication_->name << "is held by" << rival << "as well";
    // Against our "studio.local.:7000" a rival "booth.local.:7000" is lower and gives true. Ports
    // compare as text too, so on one host 10000 ranks below 9000; what counts is that both sides
    // use the same order.
    observer_->publicationRivalled(publication_->name, rival < own);
}

// The client keeps only its latest error, so this has to be read soon after the call that failed.
QString AvahiServiceDiscovery::lastError() const
{
    return client_ ? QString::fromUtf8(avahi_strerror(avahi_client_errno(client_))) : QStringLiteral("no client");
}

// Avahi calls plain functions, so each object is made with this as its user pointer, and these
// static functions turn it back into the object. The discovery must therefore free its Avahi
// objects before it goes, as the destructor does.
void AvahiServiceDiscovery::onClient(AvahiClient* client, AvahiClientState state, void* self)
{
    static_cast<AvahiServiceDiscovery*>(self)->clientStateChanged(client, state);
}

void AvahiServiceDiscovery::onBrowser(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                                      AvahiBrowserEvent event, const char* name, const char*, const char*,
                                      AvahiLookupResultFlags flags, void* self)
{
    static_cast<AvahiServiceDiscovery*>(self)->browserEvent(interface, protocol, event, name, flags);
}

void AvahiServiceDiscovery::onResolver(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol,
                                       AvahiResolverEvent event,
                                       const char*, const char*, const char*, const char* host,
                                       const AvahiAddress* address, std::uint16_t port, AvahiStringList*,
                                       AvahiLookupResultFlags, void* self)
{
    static_cast<AvahiServiceDiscovery*>(self)->resolverEvent(interface, event, host, address, port);
}

// The record's class and type are dropped, since browseServiceRecords asks for service records
// alone.
void AvahiServiceDiscovery::onHolder(AvahiRecordBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                                     AvahiBrowserEvent event, const char*, std::uint16_t, std::uint16_t,
                                     const void* data, std::size_t size, AvahiLookupResultFlags flags, void* self)
{
    static_cast<AvahiServiceDiscovery*>(self)->holderEvent(interface, protocol, event, data, size, flags);
}

// The protocol is dropped because hostAddress reads the family from the address itself.
void AvahiServiceDiscovery::onHolderAddress(AvahiHostNameResolver*, AvahiIfIndex interface, AvahiProtocol,
                                            AvahiResolverEvent event, const char*, const AvahiAddress* address,
                                            AvahiLookupResultFlags, void* self)
{
    static_cast<AvahiServiceDiscovery*>(self)->holderAddressEvent(interface, event, address);
}

void AvahiServiceDiscovery::onGroup(AvahiEntryGroup*, AvahiEntryGroupState state, void* self)
{
    static_cast<AvahiServiceDiscovery*>(self)->groupStateChanged(state);
}

void AvahiServiceDiscovery::onNameCheck(AvahiRecordBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                                        const char*, std::uint16_t, std::uint16_t, const void* data, std::size_t size,
                                        AvahiLookupResultFlags flags, void* self)
{
    static_cast<AvahiServiceDiscovery*>(self)->nameCheckEvent(event, data, size, flags);
}

} // namespace kestrow
