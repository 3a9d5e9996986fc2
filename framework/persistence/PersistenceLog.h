#pragma once

#include <QLoggingCategory>

namespace kestrow {

// "com.Kestrow.Quenvar.persistence": opening, recovering and migrating the store.
Q_DECLARE_LOGGING_CATEGORY(persistenceLog)

} // namespace kestrow
