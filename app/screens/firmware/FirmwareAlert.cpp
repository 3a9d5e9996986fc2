#include "screens/firmware/FirmwareAlert.h"

#include "widgets/AlertDialog.h"

namespace kestrow {

AlertDialog* presentFirmwareAlert(const FirmwareUpdateAlert& alert, QWidget* parent,
                                  std::function<void(FirmwareUpdateAlert::Response)> respond)
{
    auto* dialog = new AlertDialog(alert.title, alert.message, parent);
    // Room for a mixer line and a short message without wrapping every word.
    dialog->setMinimumWidth(340);
    for (const FirmwareUpdateAlert::Action& action : alert.actions) {
        dialog->addAction(action.title, AlertDialog::ActionStyle::normal,
                          [respond, response = action.response] {
                              if (respond)
                                  respond(response);
                          });
    }
    dialog->open();
    return dialog;
}

} // namespace kestrow
