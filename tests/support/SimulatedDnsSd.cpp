/*
 * Plays the DNS-SD daemons of several hosts within one process, so that copies of the program can
 * find each other. Published records sit in one shared list, while each copy has a view with its
 * own cache, which takes in a record once its probing is over and if both copies are on the same
 * side. Probes are settled only by tick(), so it must be called regularly. The entry points lock
 * mutex_, and the helpers they share expect it to be held. Observers are told by queued calls,
 * outside that lock.
 */
#include "support/SimulatedDnsSd.h"

#include <QMetaObject>

#include <algorithm>

namespace kestrow::test {

SimulatedDnsSd::SimulatedDnsSd(std::chrono::milliseconds recordLife, std::chrono::milliseconds nameCheck,
                               std::chrono::milliseconds probing, Route route)
    : recordLife_(recordLife)
    , nameCheck_(nameCheck)
    , probing_(probing)
    , route_(std::move(route))
{
}

std::unique_ptr<ServiceDiscovery> SimulatedDnsSd::make(int copy)
{
    auto discovery = std::make_unique<SimulatedDiscovery>(*this, copy);
    std::lock_guard lock(mutex_);
    // The host's daemon and its cache outlive the program.
    View& view = views_[copy];
    // The view keeps a plain pointer while the caller owns the object, so detach() has to run
    // before the object is gone.
    view.discovery = discovery.get();
    // Without this reset the new discovery's first browse could pass for a repeated one and be
    // ignored.
    view.browsing = false;
    vanishing_.erase(copy);
    return discovery;
}

void SimulatedDnsSd::setSide(int copy, int side)
{
    std::lock_guard lock(mutex_);
    sides_[copy] = side;
    // Records now out of reach are not dropped at once: they begin to expire in the caches.
    refreshAll();
    // Servers of two sides that meet learn of each other at the next check.
    lastNameCheck_ = {};
    tellRivals(Clock::now());
}

// Marks the copy so that its next detach() sends no goodbye and empties its cache. A make() for
// the copy before that clears the mark.
void SimulatedDnsSd::vanishNext(int copy)
{
    std::lock_guard lock(mutex_);
    vanishing_.insert(copy);
}

void SimulatedDnsSd::tick()
{
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // Probes go first so that a name won in this tick is found by the others in the same tick.
    settleProbes(now);
    for (auto& [copy, view] : views_)
        refresh(copy, now);
    tellRivals(now);
}

bool SimulatedDnsSd::runOnPeerQueue(int copy, std::function<void()> step)
{
    std::lock_guard lock(mutex_);
    const auto found = views_.find(copy);
    if (found == views_.end() || !found->second.discovery)
        return false;
    // The step is only queued here, so true doesn't mean that it has run.
    found->second.discovery->run(std::move(step));
    return true;
}

void SimulatedDnsSd::detach(SimulatedDiscovery* discovery)
{
    std::lock_guard lock(mutex_);
    const int copy = discovery->copy();
    const bool vanished = vanishing_.count(copy) != 0;
    withdraw(copy, !vanished);
    vanishing_.erase(copy);
    View& view = views_[copy];
    // A newer discovery may have taken over this copy's view; its pointer and cache are then left
    // alone.
    if (view.discovery != discovery)
        return;
    view.discovery = nullptr;
    view.browsing = false;
    if (vanished)
        view.cache.clear();
}

void SimulatedDnsSd::browse(SimulatedDiscovery* discovery, bool on)
{
    std::lock_guard lock(mutex_);
    View& view = views_[discovery->copy()];
    // Ignoring a repeated call keeps the cached names from being announced twice.
    if (view.discovery != discovery || view.browsing == on)
        return;
    view.browsing = on;
    if (!on)
        return;
    // A new browse hears of everything the cache holds, stale records too.
    for (const auto& [name, cached] : view.cache)
        discovery->post([name = name](ServiceDiscovery::Observer& o) { o.serviceFound(name); });
    // Comes after the replay above, so that names new to the cache are posted once and not twice.
    refresh(discovery->copy(), Clock::now());
}

std::optional<ServiceDiscovery::ResolvedService> SimulatedDnsSd::lookup(const SimulatedDiscovery* discovery,
                                                                        const QString& name) const
{
    std::lock_guard lock(mutex_);
    const auto view = views_.find(discovery->copy());
    if (view == views_.end())
        return std::nullopt;
    // Only the cache is asked, so a stale record still resolves until it expires.
    const auto cached = view->second.cache.find(name);
    if (cached == view->second.cache.end())
        return std::nullopt;
    ServiceDiscovery::ResolvedService service;
    service.name = name;
    service.addresses = std::vector<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    // The route picks the port from the viewer, the owner and the published port. It runs with
    // mutex_ held, so it must not call back into this class.
    service.port = route_(discovery->copy(), cached->second.owner, cached->second.port);
    return service;
}

// The name is probed first, as a daemon does it: one another host of our
// side holds, or probes too and ranks first, is renamed after a word of the
// collision and probed again. Only then do the others find it.
void SimulatedDnsSd::publish(SimulatedDiscovery* owner, const QString& name, std::uint16_t port)
{
    std::lock_guard lock(mutex_);
    const int copy = owner->copy();
    // A copy holds at most one record: publishing again replaces the earlier one, with a goodbye.
    withdraw(copy, true);
    records_.push_back(Record{name, name, copy, port, Clock::now() + probing_});
}

void SimulatedDnsSd::settleProbes(Clock::time_point now)
{
    for (Record& record : records_) {
        if (!record.probeEnds || now < *record.probeEnds)
            continue;
        // A settled holder of the name beats any prober; between probers the lower rank wins. If
        // copies 1 and 2 probe the same name on one side, "copy1.local.:9000" sorts before
        // "copy2.local.:9000", so copy 2 has to rename.
        const auto beaten = [&](const Record& other) {
            return &other != &record && other.name == record.name && sideOf(other.owner) == sideOf(record.owner)
                   && (!other.probeEnds || ranked(other) < ranked(record));
        };
        const View& view = views_[record.owner];
        if (std::any_of(records_.begin(), records_.end(), beaten)) {
            if (view.discovery)
                view.discovery->post([name = record.name](ServiceDiscovery::Observer& o) { o.publicationCollided(name); });
            // Built from the base name, so suffixes don't pile up: "Desk" becomes "Desk #2", then
            // "Desk #3".
            record.name = QStringLiteral("%1 #%2").arg(record.base).arg(++record.renames + 1);
            record.probeEnds = now + probing_;
            continue;
        }
        record.probeEnds.reset();
        if (view.discovery)
            view.discovery->post([name = record.name](ServiceDiscovery::Observer& o) { o.published(name); });
    }
}

void SimulatedDnsSd::unpublish(SimulatedDiscovery* owner)
{
    std::lock_guard lock(mutex_);
    withdraw(owner->copy(), true);
}

int SimulatedDnsSd::sideOf(int copy) const
{
    const auto found = sides_.find(copy);
    return found == sides_.end() ? 0 : found->second;
}

void SimulatedDnsSd::refresh(int viewer, Clock::time_point now)
{
    View& view = views_[viewer];
    const bool telling = view.discovery && view.browsing;
    std::set<QString> announced;
    for (const Record& record : records_) {
        // A copy never finds its own record, and of several records with one name only the first
        // in the list counts.
        if (record.owner == viewer || record.probeEnds || sideOf(record.owner) != sideOf(viewer)
            || announced.count(record.name))
            continue;
        announced.insert(record.name);
        // Overwriting also clears a running expiry, so a record that comes back in time is neither
        // removed nor found again. A new owner or port under a known name raises no call here; it
        // shows at the next lookup.
        const auto [cached, isNew] = view.cache.insert_or_assign(record.name, Cached{record.owner, record.port, {}});
        if (isNew && telling)
            view.discovery->post([name = record.name](ServiceDiscovery::Observer& o) { o.serviceFound(name); });
    }
    for (auto it = view.cache.begin(); it != view.cache.end();) {
        if (announced.count(it->first)) {
            ++it;
            continue;
        }
        // The life starts at the first refresh that misses the record. With a life of 2 s and a
        // first miss at 5 s, it goes at the first refresh from 7 s on.
        if (!it->second.expires)
            it->second.expires = now + recordLife_;
        if (now < *it->second.expires) {
            ++it;
            continue;
        }
        if (telling)
            view.discovery->post([name = it->first](ServiceDiscovery::Observer& o) { o.serviceRemoved(name); });
        it = view.cache.erase(it);
    }
}

void SimulatedDnsSd::refreshAll()
{
    const Clock::time_point now = Clock::now();
    for (auto& [copy, view] : views_)
        refresh(copy, now);
}

// A goodbye reaches the hosts of the owner's side; the others' caches keep
// the record for its life.
void SimulatedDnsSd::withdraw(int owner, bool goodbye)
{
    std::vector<QString> names;
    std::erase_if(records_, [&](const Record& record) {
        if (record.owner != owner)
            return false;
        // The names are collected while erasing because the caches below are keyed by name.
        names.push_back(record.name);
        return true;
    });
    if (!goodbye)
        return;
    for (auto& [copy, view] : views_) {
        if (sideOf(copy) != sideOf(owner))
            continue;
        for (const QString& name : names) {
            const auto cached = view.cache.find(name);
            // An entry of the same name that came from another owner stays.
            if (cached == view.cache.end() || cached->second.owner != owner)
                continue;
            view.cache.erase(cached);
            if (view.discovery && view.browsing)
                view.discovery->post([name](ServiceDiscovery::Observer& o) { o.serviceRemoved(name); });
        }
    }
    // Another host's record of the same name may now take the freed place; its find is posted
    // after the removal.
    refreshAll();
}

void SimulatedDnsSd::tellRivals(Clock::time_point now)
{
    if (now - lastNameCheck_ < nameCheck_)
        return;
    lastNameCheck_ = now;
    for (const Record& own : records_) {
        // Each pair is visited in both orders, so both owners hear of the other, and only one of
        // them is told that its rival ranks first.
        for (const Record& rival : records_) {
            if (&own == &rival || own.name != rival.name || own.probeEnds || rival.probeEnds
                || sideOf(own.owner) != sideOf(rival.owner))
                continue;
            const View& view = views_[own.owner];
            if (!view.discovery)
                continue;
            const bool rivalRanksFirst = ranked(rival) < ranked(own);
            view.discovery->post([name = own.name, rivalRanksFirst](ServiceDiscovery::Observer& o) {
                o.publicationRivalled(name, rivalRanksFirst);
            });
        }
    }
}

QString SimulatedDnsSd::ranked(const Record& record)
{
    // Ranks compare as text, not as numbers: copy 10 sorts before copy 2.
    return QStringLiteral("copy%1.local.:%2").arg(record.owner).arg(record.port);
}

void SimulatedDiscovery::post(std::function<void(Observer&)> call)
{
    QMetaObject::invokeMethod(
        &context_,
        [this, call = std::move(call)] {
            // The observer is looked up on delivery, so a call queued before it was taken away is
            // dropped.
            if (observer_)
                call(*observer_);
        },
        Qt::QueuedConnection);
}

void SimulatedDiscovery::run(std::function<void()> step)
{
    // Unlike post(), this runs the step even when no observer is set.
    QMetaObject::invokeMethod(&context_, std::move(step), Qt::QueuedConnection);
}

void SimulatedDiscovery::browse()
{
    browsing_ = true;
    dnsSd_.browse(this, true);
}

void SimulatedDiscovery::stopBrowsing()
{
    browsing_ = false;
    dnsSd_.browse(this, false);
}

void SimulatedDiscovery::resolve(const QString& name)
{
    // The lookup happens now but the answer is queued, so the observer is never called from within
    // resolve(), and the record may have changed by the time it hears.
    const auto found = dnsSd_.lookup(this, name);
    post([name, found](Observer& observer) {
        if (found)
            observer.serviceResolved(*found);
        else
            observer.resolveFailed(name, QStringLiteral("gone"));
    });
}

} // namespace kestrow::test
