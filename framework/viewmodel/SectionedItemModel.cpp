/*
 * Defines the log category the model template's instantiations share.
 */
#include "viewmodel/SectionedItemModel.h"

namespace kestrow {

// Debug messages are off by default; warnings pass.
Q_LOGGING_CATEGORY(sectionedItemModelLog, "kestrow.viewmodel", QtInfoMsg)

} // namespace kestrow
