#include "widgets/NotSentAlert.h"

#include "viewmodel/NotSent.h"
#include "widgets/AlertDialog.h"

namespace kestrow {

AlertDialog* openNotSentAlert(const QString& title, QWidget* parent)
{
    auto* alert = new AlertDialog(title, not_sent::noNetwork(), parent);
    alert->addAction(QStringLiteral("OK"), AlertDialog::ActionStyle::normal, {});
    alert->open();
    return alert;
}

} // namespace kestrow
