/*
 * Defines the firmware logging category, whose debug messages are off by default.
 */
#include "network/firmware/FirmwareUpdateLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(firmwareUpdateLog, "kestrow.firmware", QtInfoMsg)

} // namespace kestrow
