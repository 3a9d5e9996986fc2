#pragma once

#include <QLoggingCategory>

namespace kestrow {

// "kestrow.persistence": opening, recovering and migrating the store.
Q_DECLARE_LOGGING_CATEGORY(persistenceLog)

} // namespace kestrow
