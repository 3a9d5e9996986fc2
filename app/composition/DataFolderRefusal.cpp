/*
 * Builds the one-button alert for a data folder already in use and returns it unshown, with no
 * parent window, for the caller to run.
 */
#include "composition/DataFolderRefusal.h"

#include "shell/AppLifecycle.h"
#include "widgets/AlertDialog.h"

#include <QApplication>

namespace kestrow {

AlertDialog* dataFolderRefusal(QApplication& application, const QString& message)
{
    AppLifecycle::configureAppearance(application);
    auto* refused = new AlertDialog(QStringLiteral("Kestrow"), message);
    refused->addAction(QStringLiteral("OK"), AlertDialog::ActionStyle::normal, {});
    return refused;
}

} // namespace kestrow
