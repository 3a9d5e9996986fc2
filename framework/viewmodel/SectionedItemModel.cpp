#include "viewmodel/SectionedItemModel.h"

namespace kestrow {

Q_LOGGING_CATEGORY(sectionedItemModelLog, "com.Kestrow.Quenvar.viewmodel", QtInfoMsg)

} // namespace kestrow
