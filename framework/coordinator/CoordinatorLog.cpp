#include "coordinator/CoordinatorLog.h"

namespace kestrow {

// Quiet in normal running: connection changes and dropped data show at debug.
Q_LOGGING_CATEGORY(coordinatorLog, "kestrow.coordinator", QtInfoMsg)

} // namespace kestrow
