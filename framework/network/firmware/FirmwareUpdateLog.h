#pragma once

#include <QLoggingCategory>

namespace kestrow {

// "kestrow.firmware": streaming an image to the mixers.
Q_DECLARE_LOGGING_CATEGORY(firmwareUpdateLog)

} // namespace kestrow
