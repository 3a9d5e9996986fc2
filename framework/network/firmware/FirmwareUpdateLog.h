#pragma once

#include <QLoggingCategory>

namespace kestrow {

// "com.Kestrow.Quenvar.firmware update": streaming an image to the mixers.
Q_DECLARE_LOGGING_CATEGORY(firmwareUpdateLog)

} // namespace kestrow
