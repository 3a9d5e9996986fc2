#pragma once

#include "viewmodel/MixerFirmwareUpdateFlow.h"

#include <functional>

class QWidget;

namespace kestrow {

class AlertDialog;

// Opens one of the firmware screens' messages over `parent` (which owns it);
// a chosen action closes it, then hands its response to `respond`. Closed
// without a choice, it hands the response of the message's close answer.
AlertDialog* presentFirmwareAlert(const FirmwareUpdateAlert& alert, QWidget* parent,
                                  std::function<void(FirmwareUpdateAlert::Response)> respond);

} // namespace kestrow
