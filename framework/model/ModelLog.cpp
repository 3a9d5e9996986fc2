/*
 * Defines the model's log category, with info as its default threshold.
 */
#include "model/ModelLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(modelLog, "kestrow.model", QtInfoMsg)

} // namespace kestrow
