#pragma once

#include <QLoggingCategory>

namespace kestrow {

// "com.Kestrow.Quenvar.coordinator": the workspace and the coordinator.
Q_DECLARE_LOGGING_CATEGORY(coordinatorLog)

} // namespace kestrow
