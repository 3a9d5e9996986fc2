/*
 * Reports what the network did not take, alone or after sliding a switch back to `!on`; that slide
 * is skipped when the switch already stands there.
 */
#include "widgets/NotSentAlert.h"

#include "viewmodel/NotSent.h"
#include "widgets/AlertDialog.h"
#include "widgets/ToggleSwitch.h"

namespace kestrow {

AlertDialog* openNotSentAlert(const QString& title, QWidget* parent)
{
    auto* alert = new AlertDialog(title, not_sent::noNetwork(), parent);
    alert->addAction(QStringLiteral("OK"), AlertDialog::ActionStyle::normal, {});
    alert->open();
    return alert;
}

AlertDialog* switchBackNotSent(ToggleSwitch& toggle, bool on, const QString& title, QWidget* parent)
{
    toggle.setOn(!on, true);
    return openNotSentAlert(title, parent);
}

} // namespace kestrow
