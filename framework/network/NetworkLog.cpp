/*
 * Defines the three logging categories, which by default print info and above but no debug lines.
 */
#include "network/NetworkLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(networkLog, "kestrow.network", QtInfoMsg)
Q_LOGGING_CATEGORY(submixBuilderLog, "kestrow.submixbuilder", QtInfoMsg)
Q_LOGGING_CATEGORY(peerLinkLog, "kestrow.peer", QtInfoMsg)

} // namespace kestrow
