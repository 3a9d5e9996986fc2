#include "network/NetworkLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(networkLog, "com.Kestrow.Quenvar.network", QtInfoMsg)
Q_LOGGING_CATEGORY(submixBuilderLog, "com.Kestrow.Quenvar.submix_builder", QtInfoMsg)
Q_LOGGING_CATEGORY(bonjourLog, "com.Kestrow.Quenvar.bonjour", QtInfoMsg)

} // namespace kestrow
