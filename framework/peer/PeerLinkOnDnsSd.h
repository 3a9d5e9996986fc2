#pragma once

#include "model/SessionSource.h"
#include "network/PeerLink.h"
#include "peer/PeerLinkController.h"

#include <QString>

#include <functional>
#include <memory>

namespace kestrow {

// The program's peer link for SystemSettings::makePeerLink: a PeerLinkController
// on the system's DNS-SD daemon. Tests give a service type of their own, so
// that suites running side by side never meet.
std::function<std::unique_ptr<PeerLink>(const SessionSource&)>
peerLinkOnDnsSd(PeerLinkController::Settings settings = PeerLinkController::Settings(),
                const QString& serviceType = QString());

} // namespace kestrow
