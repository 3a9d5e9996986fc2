#pragma once

#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

// DNS-SD as the peer link uses it: browse for one service type, resolve one
// service at a time, publish one service. Every call and every observer call
// happens on the thread that made the discovery. A name taken by another
// service is renamed, and the observer hears the name actually published.
class ServiceDiscovery {
public:
    struct ResolvedService {
        QString name;
        // None when the answer carried no address list at all.
        std::optional<std::vector<QHostAddress>> addresses;
        std::uint16_t port = 0;
    };

    class Observer {
    public:
        virtual ~Observer() = default;
        // The DNS-SD service came or went (a daemon started, stopped,
        // restarted). While it is away nothing is browsed or published.
        virtual void discoveryAvailabilityChanged(bool available) = 0;
        virtual void serviceFound(const QString& name) = 0;
        virtual void serviceRemoved(const QString& name) = 0;
        virtual void serviceResolved(const ResolvedService& service) = 0;
        virtual void resolveFailed(const QString& name, const QString& error) = 0;
        virtual void published(const QString& name) = 0;
        // Another service on the network holds the name of our publication,
        // which is renamed next (and published() tells the new name).
        virtual void publicationCollided(const QString& name) = 0;
        // Another host holds the name of our established publication: two
        // servers of a split network that healed, whose probes never met.
        // Of the two, the one whose host and port rank later gives way;
        // `rivalRanksFirst` tells whether that is us.
        virtual void publicationRivalled(const QString& name, bool rivalRanksFirst) = 0;
        virtual void publishFailed(const QString& error) = 0;
    };

    virtual ~ServiceDiscovery() = default;

    // Non-owning; nullptr clears.
    virtual void setObserver(Observer* observer) = 0;
    virtual bool isAvailable() const = 0;
    // Services of this copy's own publication are never reported; another's
    // of the same name is.
    virtual void browse() = 0;
    virtual void stopBrowsing() = 0;
    virtual bool isBrowsing() const = 0;
    // Replaces any resolve under way.
    virtual void resolve(const QString& name) = 0;
    virtual void stopResolving() = 0;
    // Replaces any publication. Once established, the network is asked now
    // and then who else holds its name.
    virtual void publish(const QString& name, std::uint16_t port) = 0;
    virtual void unpublish() = 0;
};

} // namespace kestrow
