#pragma once

#include "peer/ServiceDiscovery.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace kestrow::test {

class SimulatedDiscovery;

// DNS-SD for numbered copies in one process, each on a host of its own, with
// the network between them: copies on different sides of a cut neither see
// each other's new records nor reach each other, and a record withdrawn
// without a goodbye (a cut, a host that vanished) lingers in the other hosts'
// caches for its life before they say it went. Each copy's host keeps its
// cache across the copy's restarts (a new browse hears of all it holds), and
// loses it only when the host vanishes. Resolves answer with the port
// `route` gives for the way from one copy to another's listener.
//
// Any thread may call it; tick() must run now and then (the simulation's
// timer), which expires cached records and tells rival publications.
class SimulatedDnsSd {
public:
    using Route = std::function<std::uint16_t(int from, int to, std::uint16_t port)>;
    using Clock = std::chrono::steady_clock;

    // `nameCheck`: how often a publication asks who else holds its name;
    // `probing`: how long a new name is probed before it is published.
    SimulatedDnsSd(std::chrono::milliseconds recordLife, std::chrono::milliseconds nameCheck,
                   std::chrono::milliseconds probing, Route route);

    // Made on the copy's peer queue.
    std::unique_ptr<ServiceDiscovery> make(int copy);

    void setSide(int copy, int side);
    // The next discovery of `copy` to go sends no goodbye: its host vanished.
    void vanishNext(int copy);
    void tick();
    // Runs `step` on the peer queue of `copy`, after what its discovery was
    // told before; false when it has none.
    bool runOnPeerQueue(int copy, std::function<void()> step);

    // Used by SimulatedDiscovery, on its thread.
    void detach(SimulatedDiscovery* discovery);
    void browse(SimulatedDiscovery* discovery, bool on);
    std::optional<ServiceDiscovery::ResolvedService> lookup(const SimulatedDiscovery* discovery,
                                                            const QString& name) const;
    void publish(SimulatedDiscovery* owner, const QString& name, std::uint16_t port);
    void unpublish(SimulatedDiscovery* owner);

private:
    struct Record {
        QString name;
        QString base;   // the name asked for
        int owner;
        std::uint16_t port;
        std::optional<Clock::time_point> probeEnds;   // none once published
        int renames = 0;
    };
    struct Cached {
        int owner;
        std::uint16_t port;
        std::optional<Clock::time_point> expires;   // once no longer announced
    };
    struct View {
        SimulatedDiscovery* discovery = nullptr;
        bool browsing = false;
        std::map<QString, Cached> cache;
    };

    // All below with mutex_ held.
    int sideOf(int copy) const;
    void refresh(int viewer, Clock::time_point now);
    void refreshAll();
    void withdraw(int owner, bool goodbye);
    void tellRivals(Clock::time_point now);
    void settleProbes(Clock::time_point now);
    static QString ranked(const Record& record);

    const std::chrono::milliseconds recordLife_;
    const std::chrono::milliseconds nameCheck_;
    const std::chrono::milliseconds probing_;
    const Route route_;
    mutable std::mutex mutex_;   // guards everything below
    std::vector<Record> records_;
    std::map<int, View> views_;
    std::map<int, int> sides_;
    std::set<int> vanishing_;
    Clock::time_point lastNameCheck_{};
};

// One copy's view of SimulatedDnsSd; lives on the copy's peer queue, where
// every observer call reaches it, later, as a daemon's answers would.
class SimulatedDiscovery final : public ServiceDiscovery {
public:
    SimulatedDiscovery(SimulatedDnsSd& dnsSd, int copy) : dnsSd_(dnsSd), copy_(copy) {}
    ~SimulatedDiscovery() override { dnsSd_.detach(this); }

    int copy() const { return copy_; }
    // Runs `call` with the observer on this discovery's thread.
    void post(std::function<void(Observer&)> call);
    // Runs `step` on this discovery's thread, after what was posted before.
    void run(std::function<void()> step);

    void setObserver(Observer* observer) override { observer_ = observer; }
    bool isAvailable() const override { return true; }
    void browse() override;
    void stopBrowsing() override;
    bool isBrowsing() const override { return browsing_; }
    void resolve(const QString& name) override;
    void stopResolving() override {}
    void publish(const QString& name, std::uint16_t port) override { dnsSd_.publish(this, name, port); }
    void unpublish() override { dnsSd_.unpublish(this); }

private:
    SimulatedDnsSd& dnsSd_;
    const int copy_;
    QObject context_;
    Observer* observer_ = nullptr;
    bool browsing_ = false;
};

} // namespace kestrow::test
