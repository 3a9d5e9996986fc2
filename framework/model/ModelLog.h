#pragma once

#include <QLoggingCategory>

namespace kestrow {

// Rejects of model-level input from outside (an index out of range, a value
// that names nothing). Debug output is off unless a logging rule enables it.
Q_DECLARE_LOGGING_CATEGORY(modelLog)

} // namespace kestrow
