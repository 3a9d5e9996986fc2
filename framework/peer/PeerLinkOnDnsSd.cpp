/*
 * Fixes settings and service type up front; each call of the returned function builds a new
 * controller for the given sessions.
 */
#include "peer/PeerLinkOnDnsSd.h"

#include "peer/AvahiServiceDiscovery.h"

namespace kestrow {

std::function<std::unique_ptr<PeerLink>(const SessionSource&)>
peerLinkOnDnsSd(PeerLinkController::Settings settings, const QString& serviceType)
{
    // Captured by copy, since the caller's serviceType may be gone when this runs.
    return [settings, serviceType](const SessionSource& sessions) -> std::unique_ptr<PeerLink> {
        return std::make_unique<PeerLinkController>(sessions, AvahiServiceDiscovery::factory(serviceType), settings);
    };
}

} // namespace kestrow
