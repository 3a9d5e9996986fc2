#include "composition/StoreProblemAlerts.h"

#include "persistence/SqliteStore.h"
#include "widgets/AlertDialog.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace kestrow {

namespace {

// An alert over the program's window that leaves the window usable, gone once read.
AlertDialog* nonModalAlert(QWidget& window, const QString& title, const QString& message)
{
    auto* alert = new AlertDialog(title, message, &window);
    alert->addAction(QStringLiteral("OK"), AlertDialog::ActionStyle::normal, {});
    alert->setWindowModality(Qt::NonModal);
    return alert;
}

// An alert that stays on screen while something of the store fails, with the
// reason, and goes once it works again; `workingAgain`, if any, is then said.
std::function<void(bool, const QString&)> storeAlert(QWidget& window, QString title, QString advice,
                                                     QString workingAgain = {})
{
    auto alert = std::make_shared<QPointer<AlertDialog>>();
    return [&window, alert, title, advice, workingAgain](bool working, const QString& reason) {
        if (working) {
            if (!*alert)
                return;
            (*alert)->dismiss();
            *alert = nullptr;
            if (!workingAgain.isEmpty())
                nonModalAlert(window, workingAgain, QString())->show();
            return;
        }
        const bool shown = *alert != nullptr;
        if (!shown)
            *alert = nonModalAlert(window, title, QString());
        (*alert)->setMessage(advice + QStringLiteral("\n\n") + reason);
        if (shown) {
            // A longer message (another cause, or what waits) makes the alert
            // grow about its centre; left as it was, the lines overflow it.
            const QPoint centre = (*alert)->geometry().center();
            (*alert)->adjustSize();
            (*alert)->move(centre - (*alert)->rect().center());
        }
        (*alert)->show();
    };
}

} // namespace

void showStoreProblems(SqliteStore& store, QWidget& window, const QStringList& movedAside)
{
    const auto alert = storeAlert(window, QStringLiteral("The session cannot be saved."),
                                  QStringLiteral("Kestrow keeps trying; what changed since the last save is "
                                                 "lost if Kestrow ends before saving works again."),
                                  QStringLiteral("The session is saved again."));
    // Says what waits, so that a quit now drops nothing unsaid.
    const auto savesFail = [&store, alert](bool working, const QString& reason) {
        const QStringList waiting = store.waitingWrites();
        alert(working, working || waiting.isEmpty()
                           ? reason
                           : reason + QStringLiteral("\n\nNot stored yet: %1.").arg(waiting.join(QLatin1String(" and "))));
    };
    // The window is their context: none is shown once it has gone.
    QObject::connect(&store, &SqliteStore::writingChanged, &window, savesFail);
    // Saves may have failed since the start, before anyone listened.
    if (const QString failure = store.writeFailure(); !failure.isEmpty())
        savesFail(false, failure);
    for (const QString& notice : movedAside)
        nonModalAlert(window, QStringLiteral("The saved session was put aside."), notice)->show();
}

} // namespace kestrow
