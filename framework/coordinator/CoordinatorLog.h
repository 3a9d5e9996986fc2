#pragma once

#include <QLoggingCategory>

namespace kestrow {

// "kestrow.coordinator": the workspace and the coordinator.
Q_DECLARE_LOGGING_CATEGORY(coordinatorLog)

} // namespace kestrow
