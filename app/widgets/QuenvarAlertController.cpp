#include "widgets/QuenvarAlertController.h"

#include "widgets/AlertDialog.h"

namespace kestrow {

AlertDialog* QuenvarAlertController::makeAlert(const QString& title, const QString& message, Style preferredStyle,
                                               QWidget* parent) const
{
    auto* alert = new AlertDialog(title, message, parent);
    // A sheet of choices belongs to its window; a plain alert stands for itself.
    alert->setWindowModality(preferredStyle == Style::actionSheet ? Qt::WindowModal : Qt::ApplicationModal);
    return alert;
}

} // namespace kestrow
