#pragma once

#include <QLoggingCategory>

namespace kestrow {

// "kestrow.network": the send scheduler, the network controller and
// the packet decoder.
Q_DECLARE_LOGGING_CATEGORY(networkLog)
// "kestrow.submixbuilder": reading submixes back from the mixers.
Q_DECLARE_LOGGING_CATEGORY(submixBuilderLog)
// "kestrow.peer": the peer link.
Q_DECLARE_LOGGING_CATEGORY(peerLinkLog)

} // namespace kestrow
