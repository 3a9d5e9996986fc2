/*
 * Builds a dialog from a firmware message, with one button per action in the message's order, and
 * opens it before handing it back to the caller.
 */
#include "screens/firmware/FirmwareAlert.h"

#include "widgets/AlertDialog.h"

#include <QPushButton>

namespace kestrow {

AlertDialog* presentFirmwareAlert(const FirmwareUpdateAlert& alert, QWidget* parent,
                                  std::function<void(FirmwareUpdateAlert::Response)> respond)
{
    auto* dialog = new AlertDialog(alert.title, alert.message, parent);
    // Room for a mixer line and a short message without wrapping every word.
    dialog->setMinimumWidth(340);
    const std::optional<std::size_t> closeAnswer = alert.closeAnswer();
    for (std::size_t index = 0; index < alert.actions.size(); ++index) {
        const FirmwareUpdateAlert::Action& action = alert.actions[index];
        // The callback and the response are copied into the handler, because it runs on a later
        // click, when the caller's alert may already be gone.
        QPushButton* button = dialog->addAction(action.title, AlertDialog::ActionStyle::normal,
                                                [respond, response = action.response] {
                                                    if (respond)
                                                        respond(response);
                                                });
        // An empty closeAnswer equals no index, so then no button becomes the close action.
        if (index == closeAnswer)
            dialog->setCloseAction(button);
    }
    dialog->open();
    return dialog;
}

} // namespace kestrow
