/*
 * Defines the simulator's log category, with debug messages off by default.
 */
#include "SimulatorLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(simulatorLog, "kestrow.simulator", QtInfoMsg)

} // namespace kestrow
