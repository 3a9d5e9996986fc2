#pragma once

#include <QLoggingCategory>

namespace kestrow {

// "com.Kestrow.Quenvar.network": the send scheduler, the network controller and
// the packet decoder.
Q_DECLARE_LOGGING_CATEGORY(networkLog)
// "com.Kestrow.Quenvar.submix_builder": reading submixes back from the mixers.
Q_DECLARE_LOGGING_CATEGORY(submixBuilderLog)
// "com.Kestrow.Quenvar.bonjour": the peer link.
Q_DECLARE_LOGGING_CATEGORY(bonjourLog)

} // namespace kestrow
