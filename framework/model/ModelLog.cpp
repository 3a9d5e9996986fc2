#include "model/ModelLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(modelLog, "com.Kestrow.Quenvar.model", QtInfoMsg)

} // namespace kestrow
