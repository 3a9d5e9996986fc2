/*
 * Lets several peer link controllers run against each other in one process, with service discovery
 * answered from a shared table instead of a daemon. Each FakeDiscovery registers with one
 * FakeDnsSd and passes its calls there; the table changes under a single mutex, and the results
 * come back as queued calls on the discovery's own thread. PeerCopy joins a controller to a fixed
 * session and a recorder whose fields are read under its lock. The FakeDnsSd must outlive every
 * copy made on it, because discoveries keep a reference and detach from it as they are destroyed.
 */
#pragma once

#include "coordinator/PeerModelUpdateDelegate.h"
#include "model/SessionSource.h"
#include "network/PeerLinkDelegate.h"
#include "peer/PeerLinkController.h"
#include "peer/ServiceDiscovery.h"

#include "support/WaitFor.h"

#include <QMetaObject>
#include <QObject>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace kestrow::test {

// Declared ahead because the table holds pointers to it; the functions that call post() are
// defined after the class is complete.
class FakeDiscovery;

// DNS-SD for copies in one process: what one publishes the others find. Names
// collide and are renamed as a daemon does it.
class FakeDnsSd {
public:
    // The owner is null for an announced service, so no copy's unpublish or destruction removes it
    // and collide() passes it by.
    struct Entry {
        std::uint16_t port;
        FakeDiscovery* owner;
    };

    std::unique_ptr<ServiceDiscovery> make();

    void setAvailable(bool available);
    bool isAvailable() const;
    // The next `count` publications fail.
    void failPublications(int count);
    // Resolves answer with IPv6 addresses only.
    void answerIPv6Only(bool on);
    // Announces a service that no copy owns (a stale or foreign one).
    void announce(const QString& name, std::uint16_t port);
    // Takes out an owned service too, and every browser hears of the removal, its owner included
    // if it browses.
    void withdraw(const QString& name);
    // Points a service at another port without a word to the browsers, as a
    // new server publishing a name whose old record is still cached.
    void repoint(const QString& name, std::uint16_t port);
    // Drops a service without a word to the browsers, as a record that
    // expires without a goodbye.
    void forget(const QString& name);
    // Lookups of `name` fail while the browsers still know it, as of a host
    // that went before its records were cached.
    void failLookups(const QString& name);
    // Tells the copy that published `name` that another host claims it.
    void collide(const QString& name);
    // A publication of a name another holds hears of the collision before its
    // new name, as from a daemon, rather than only the new name.
    void reportCollisions(bool on);
    // A copy taken under the lock; an owner pointer in it is good only as long as that discovery
    // lives.
    std::map<QString, Entry> services() const;

    // Used by FakeDiscovery, on its thread.
    void attach(FakeDiscovery* discovery);
    void detach(FakeDiscovery* discovery);
    void browse(FakeDiscovery* discovery, bool on);
    // Returns the name finally given, which may differ from the one asked for, or nothing if the
    // publication was refused.
    std::optional<QString> publish(FakeDiscovery* owner, QString name, std::uint16_t port);
    void unpublish(FakeDiscovery* owner);
    std::optional<ServiceDiscovery::ResolvedService> lookup(const QString& name) const;

private:
    // Call with mutex_ held; it walks browsers_ and only queues calls, so no observer runs under
    // the lock.
    void tellBrowsers(const FakeDiscovery* except, const QString& name, bool found);
    // Removes what `owner` published and tells the other browsers; mutex_ held.
    void withdrawServicesOf(const FakeDiscovery* owner);

    mutable std::mutex mutex_;   // guards everything below
    // Every live discovery, browsing or not: a change of availability goes to them all, found and
    // removed services only to browsers_.
    std::set<FakeDiscovery*> discoveries_;
    std::set<FakeDiscovery*> browsers_;
    std::map<QString, Entry> services_;
    bool available_ = true;
    int failingPublications_ = 0;
    bool ipv6Only_ = false;
    bool reportCollisions_ = false;
    std::set<QString> failingLookups_;
};

// One copy's view of FakeDnsSd; lives on the copy's peer queue, and every
// observer call reaches it there, later, as the daemon's answers would.
class FakeDiscovery final : public ServiceDiscovery {
public:
    // Attached in the body, after context_ is built, since another thread may post to this
    // discovery as soon as the table knows it.
    explicit FakeDiscovery(FakeDnsSd& dnsSd) : dnsSd_(dnsSd) { dnsSd_.attach(this); }
    ~FakeDiscovery() override
    {
        // Once this returns the table holds no pointer to this object, so no other thread can post
        // to it while its members go. Calls still queued are dropped with context_.
        dnsSd_.detach(this);
    }

    // Runs `call` with the observer on this discovery's thread.
    template <typename Call>
    void post(Call call)
    {
        // Queued even when called on the same thread: callers hold the table's mutex, which is not
        // recursive, and an observer that called back into the table at once would deadlock. The
        // observer is read on delivery, so clearing it also silences calls already queued.
        QMetaObject::invokeMethod(
            &context_,
            [this, call] {
                if (observer_)
                    call(*observer_);
            },
            Qt::QueuedConnection);
    }

    void setObserver(Observer* observer) override { observer_ = observer; }
    bool isAvailable() const override { return dnsSd_.isAvailable(); }
    void browse() override
    {
        browsing_ = true;
        dnsSd_.browse(this, true);
    }
    void stopBrowsing() override
    {
        browsing_ = false;
        dnsSd_.browse(this, false);
    }
    bool isBrowsing() const override { return browsing_; }
    void resolve(const QString& name) override
    {
        // Looked up now and answered later: a service forgotten between the two is still reported
        // as resolved, with the port it had at the call.
        const auto found = dnsSd_.lookup(name);
        post([name, found](Observer& observer) {
            if (found)
                observer.serviceResolved(*found);
            else
                observer.resolveFailed(name, QStringLiteral("gone"));
        });
    }
    // The lookup is over before resolve() returns, so nothing is left to stop; an answer already
    // queued still arrives.
    void stopResolving() override {}
    void publish(const QString& name, std::uint16_t port) override
    {
        const auto published = dnsSd_.publish(this, name, port);
        post([published](Observer& observer) {
            if (published)
                observer.published(*published);
            else
                observer.publishFailed(QStringLiteral("refused"));
        });
    }
    void unpublish() override { dnsSd_.unpublish(this); }

private:
    FakeDnsSd& dnsSd_;
    QObject context_;
    Observer* observer_ = nullptr;
    bool browsing_ = false;
};

inline std::unique_ptr<ServiceDiscovery> FakeDnsSd::make()
{
    return std::make_unique<FakeDiscovery>(*this);
}

inline void FakeDnsSd::attach(FakeDiscovery* discovery)
{
    std::lock_guard lock(mutex_);
    discoveries_.insert(discovery);
}

// Also withdraws what the discovery had published, so the other browsers hear it removed as after
// an unpublish.
inline void FakeDnsSd::detach(FakeDiscovery* discovery)
{
    std::lock_guard lock(mutex_);
    discoveries_.erase(discovery);
    browsers_.erase(discovery);
    withdrawServicesOf(discovery);
}

inline void FakeDnsSd::setAvailable(bool available)
{
    std::lock_guard lock(mutex_);
    available_ = available;
    // An outage empties both tables without a serviceRemoved; the discoveries hear only of the
    // availability. Its end restores neither, so each copy must browse and publish again.
    if (!available) {
        services_.clear();
        browsers_.clear();
    }
    for (FakeDiscovery* discovery : discoveries_)
        discovery->post([available](ServiceDiscovery::Observer& o) { o.discoveryAvailabilityChanged(available); });
}

inline bool FakeDnsSd::isAvailable() const
{
    std::lock_guard lock(mutex_);
    return available_;
}

inline void FakeDnsSd::failPublications(int count)
{
    std::lock_guard lock(mutex_);
    // Replaces what was left of an earlier count rather than adding to it.
    failingPublications_ = count;
}

inline void FakeDnsSd::answerIPv6Only(bool on)
{
    std::lock_guard lock(mutex_);
    ipv6Only_ = on;
}

inline void FakeDnsSd::announce(const QString& name, std::uint16_t port)
{
    std::lock_guard lock(mutex_);
    // Takes over a name a copy already holds; that copy's unpublish then leaves the entry in
    // place.
    services_[name] = Entry{port, nullptr};
    tellBrowsers(nullptr, name, true);
}

inline void FakeDnsSd::withdraw(const QString& name)
{
    std::lock_guard lock(mutex_);
    services_.erase(name);
    tellBrowsers(nullptr, name, false);
}

inline void FakeDnsSd::repoint(const QString& name, std::uint16_t port)
{
    std::lock_guard lock(mutex_);
    // An unknown name gets a new entry without an owner, which no browser is told of.
    services_[name].port = port;
}

inline void FakeDnsSd::forget(const QString& name)
{
    std::lock_guard lock(mutex_);
    services_.erase(name);
}

inline void FakeDnsSd::collide(const QString& name)
{
    std::lock_guard lock(mutex_);
    const auto found = services_.find(name);
    if (found != services_.end() && found->second.owner)
        found->second.owner->post([name](ServiceDiscovery::Observer& o) { o.publicationCollided(name); });
}

inline void FakeDnsSd::reportCollisions(bool on)
{
    std::lock_guard lock(mutex_);
    reportCollisions_ = on;
}

inline std::map<QString, FakeDnsSd::Entry> FakeDnsSd::services() const
{
    std::lock_guard lock(mutex_);
    return services_;
}

inline void FakeDnsSd::browse(FakeDiscovery* discovery, bool on)
{
    std::lock_guard lock(mutex_);
    if (!on) {
        browsers_.erase(discovery);
        return;
    }
    // A second browse of the same discovery stops here, so known services are not reported to it
    // twice. During an outage the wish to browse is not remembered.
    if (!available_ || !browsers_.insert(discovery).second)
        return;
    // A late browser hears of the services already there, except its own.
    for (const auto& [name, entry] : services_) {
        if (entry.owner != discovery)
            discovery->post([name = name](ServiceDiscovery::Observer& o) { o.serviceFound(name); });
    }
}

inline std::optional<QString> FakeDnsSd::publish(FakeDiscovery* owner, QString name, std::uint16_t port)
{
    std::lock_guard lock(mutex_);
    // Both refusals come before anything is withdrawn, so a refused publication leaves the owner's
    // earlier service standing.
    if (!available_)
        return std::nullopt;
    if (failingPublications_ > 0) {
        --failingPublications_;
        return std::nullopt;
    }
    // An owner has one service at a time. Withdrawing the old one before the name is checked lets
    // a copy publish its own name again without colliding with itself.
    withdrawServicesOf(owner);
    // Posted before the caller posts the final name to the same thread, so the observer hears of
    // the collision first.
    if (reportCollisions_ && services_.count(name))
        owner->post([name](ServiceDiscovery::Observer& o) { o.publicationCollided(name); });
    const QString base = name;
    // Numbers are put on the original name: with "A" and "A #2" taken, the third copy becomes "A
    // #3", not "A #2 #3".
    for (int n = 2; services_.count(name); ++n)
        name = QStringLiteral("%1 #%2").arg(base).arg(n);
    services_[name] = Entry{port, owner};
    tellBrowsers(owner, name, true);
    return name;
}

inline void FakeDnsSd::unpublish(FakeDiscovery* owner)
{
    std::lock_guard lock(mutex_);
    withdrawServicesOf(owner);
}

inline void FakeDnsSd::failLookups(const QString& name)
{
    std::lock_guard lock(mutex_);
    // Nothing takes a name out again, so its lookups go on failing even after it is published
    // anew.
    failingLookups_.insert(name);
}

inline std::optional<ServiceDiscovery::ResolvedService> FakeDnsSd::lookup(const QString& name) const
{
    std::lock_guard lock(mutex_);
    const auto found = services_.find(name);
    if (found == services_.end() || failingLookups_.count(name))
        return std::nullopt;
    ServiceDiscovery::ResolvedService service;
    service.name = name;
    service.port = found->second.port;
    service.addresses = std::vector<QHostAddress>{ipv6Only_ ? QHostAddress(QHostAddress::LocalHostIPv6)
                                                             : QHostAddress(QHostAddress::LocalHost)};
    return service;
}

inline void FakeDnsSd::withdrawServicesOf(const FakeDiscovery* owner)
{
    for (auto it = services_.begin(); it != services_.end();) {
        if (it->second.owner == owner) {
            // Copied before the erase, which destroys the key it refers to.
            const QString name = it->first;
            it = services_.erase(it);
            tellBrowsers(owner, name, false);
        } else {
            ++it;
        }
    }
}

inline void FakeDnsSd::tellBrowsers(const FakeDiscovery* except, const QString& name, bool found)
{
    for (FakeDiscovery* browser : browsers_) {
        if (browser == except)
            continue;
        browser->post([name, found](ServiceDiscovery::Observer& o) {
            if (found)
                o.serviceFound(name);
            else
                o.serviceRemoved(name);
        });
    }
}

// A fixed session, handed to the copy that reads it.
class FixedSessionSource final : public SessionSource {
public:
    explicit FixedSessionSource(Session session = Session()) : session_(std::make_shared<const Session>(std::move(session))) {}
    Session session() const override { return *session_; }
    // Every caller shares one const session, so no lock is needed to read it from several threads.
    std::shared_ptr<const Session> sessionSnapshot() const override { return session_; }
    std::optional<AppSettingsModel> globalSettings() const override { return AppSettingsModel(); }

private:
    std::shared_ptr<const Session> session_;
};

// What one copy's coordinator and network controller heard from its peer link.
class RecordingPeerDelegates final : public PeerLinkDelegate, public PeerModelUpdateDelegate {
public:
    void changedState(PeerRole state) override { locked([&] { states.push_back(state); }); }
    void updatedAppDevices(const std::vector<std::optional<std::uint16_t>>& ids) override
    {
        locked([&] { deviceLists.push_back(ids); });
    }
    std::optional<std::uint16_t> selectedMixerID() const override
    {
        // Locks by itself because locked() returns nothing.
        std::lock_guard lock(mutex);
        return selected;
    }
    void receivedInputChannel(const InputChannel& channel) override { locked([&] { channels.push_back(channel); }); }
    void receivedChannelNames(const std::vector<InputChannel>& list) override
    {
        locked([&] { channelLists.push_back(list); });
    }
    void receivedSubmixes(const std::vector<Submix>& list) override { locked([&] { submixLists.push_back(list); }); }
    void receivedSubmix(const Submix& submix) override { locked([&] { submixes.push_back(submix); }); }
    void receivedSubmixToRemove(const Submix& submix) override { locked([&] { removed.push_back(submix); }); }
    void receivedMixerName(std::uint16_t id, const QString& name) override
    {
        locked([&] { mixerNames.emplace_back(id, name); });
    }
    void receivedMixers(const std::vector<Mixer>& list) override
    {
        locked([&] {
            // The lists run together here, and mixerMessages keeps the number of messages: lists
            // of two and three mixers leave five mixers and a count of 2.
            mixers.insert(mixers.end(), list.begin(), list.end());
            ++mixerMessages;
        });
    }

    // Runs the reader under the lock and returns its result by value. The reader must not call
    // read() or selectedMixerID(), which would lock the same mutex again.
    template <typename Read>
    auto read(Read reader) const
    {
        std::lock_guard lock(mutex);
        return reader(*this);
    }

    mutable std::mutex mutex;   // guards every field below
    // Set by the user of the recorder, under the mutex, as the answer selectedMixerID() gives.
    std::optional<std::uint16_t> selected;
    std::vector<PeerRole> states;
    std::vector<std::vector<std::optional<std::uint16_t>>> deviceLists;
    std::vector<InputChannel> channels;
    std::vector<std::vector<InputChannel>> channelLists;
    std::vector<std::vector<Submix>> submixLists;
    std::vector<Submix> submixes;
    std::vector<Submix> removed;
    std::vector<Mixer> mixers;
    std::vector<std::pair<std::uint16_t, QString>> mixerNames;
    int mixerMessages = 0;

private:
    template <typename Change>
    void locked(Change change)
    {
        std::lock_guard lock(mutex);
        change();
    }
};

inline PeerLinkController::Settings fastPeerSettings()
{
    PeerLinkController::Settings settings;
    settings.searchPeriod = std::chrono::milliseconds(300);
    settings.resignRestartDelay = std::chrono::milliseconds(300);
    settings.listenAddress = QHostAddress(QHostAddress::LocalHost);
    settings.deviceName = QStringLiteral("test-host");
    return settings;
}

// A copy whose search only a server's answer ends.
inline PeerLinkController::Settings patientPeerSettings()
{
    PeerLinkController::Settings settings = fastPeerSettings();
    // Far beyond the ten seconds becomes() waits by default, so a role reached within that wait
    // did not come from the search running out.
    settings.searchPeriod = std::chrono::seconds(60);
    return settings;
}

// One copy of the application as far as the peer link goes.
struct PeerCopy {
    PeerCopy(FakeDnsSd& dnsSd, Session session = Session(),
             PeerLinkController::Settings settings = fastPeerSettings())
        : sessions(std::move(session))
        , controller(sessions, [&dnsSd] { return dnsSd.make(); }, settings)
    {
        controller.setDelegate(&delegates);
        controller.setModelDelegate(&delegates);
    }
    ~PeerCopy()
    {
        // Both delegate roles are the one recorder, so both are cleared, while it still exists.
        controller.setDelegate(nullptr);
        controller.setModelDelegate(nullptr);
    }

    // Looks at the present role only; the roles passed through on the way are in delegates.states.
    bool becomes(PeerRole state, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        return waitFor([&] { return controller.state() == state; }, bound);
    }
    bool isPublished() const { return controller.publishedName().has_value(); }

    // The order matters: the controller is built on sessions, and, declared last, it is destroyed
    // first, while the session and the recorder still exist.
    FixedSessionSource sessions;
    RecordingPeerDelegates delegates;
    PeerLinkController controller;
};

} // namespace kestrow::test
