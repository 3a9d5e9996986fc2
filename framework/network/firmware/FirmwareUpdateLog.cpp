#include "network/firmware/FirmwareUpdateLog.h"

namespace kestrow {

Q_LOGGING_CATEGORY(firmwareUpdateLog, "com.Kestrow.Quenvar.firmware update", QtInfoMsg)

} // namespace kestrow
