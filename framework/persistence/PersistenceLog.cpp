#include "persistence/PersistenceLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(persistenceLog, "com.Kestrow.Quenvar.persistence", QtInfoMsg)

} // namespace kestrow
