/*
 * Defines the store's log category, which lets info messages and above through by default.
 */
#include "persistence/PersistenceLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(persistenceLog, "kestrow.persistence", QtInfoMsg)

} // namespace kestrow
