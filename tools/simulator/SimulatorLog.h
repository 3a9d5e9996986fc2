#pragma once

#include <QLoggingCategory>

namespace kestrow {

// "kestrow.simulator": quiet at info; every packet at debug.
Q_DECLARE_LOGGING_CATEGORY(simulatorLog)

} // namespace kestrow
