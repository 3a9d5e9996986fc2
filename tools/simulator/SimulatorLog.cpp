#include "SimulatorLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(simulatorLog, "com.Kestrow.Quenvar.simulator", QtInfoMsg)

} // namespace kestrow
