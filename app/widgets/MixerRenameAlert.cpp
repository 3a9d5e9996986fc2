/*
 * Opens the rename alert for one mixer; the empty braces stand for the cancel handler, so
 * cancelling calls nothing back and only a confirmed name reaches `completion`.
 */
#include "widgets/MixerRenameAlert.h"

#include "widgets/RenameAlertController.h"

namespace kestrow {

AlertDialog* openMixerRenameAlert(const Mixer& mixer, std::function<void(const Mixer&)> completion, QWidget* parent)
{
    AlertDialog* alert = RenameAlertController<Mixer>().makeAlert(
        QStringLiteral("Rename Mixer"), QStringLiteral("Current Name: ") + mixer.name,
        QuenvarAlertController::Style::alert, mixer, {}, std::move(completion), parent);
    alert->open();
    return alert;
}

} // namespace kestrow
