#include "peer/PeerLinkOnDnsSd.h"
#include "shell/CommandLine.h"
#include "composition/CompositionRoot.h"
#include "shell/DesktopLinks.h"
#include "shell/KitDrawings.h"
#include "composition/ProgramScreens.h"
#include "shell/QuitOnSignal.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace kestrow;

namespace {

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quenvar"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrow"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTROW_VERSION));
}

// Help, version or a bad option: prints and says how to end.
std::optional<int> answerCommandLine(const CommandLine& commandLine)
{
    if (!commandLine.exitNow)
        return std::nullopt;
    std::fputs(qPrintable(commandLine.output), commandLine.exitCode == 0 ? stdout : stderr);
    return commandLine.exitCode;
}

// Help and version answer without a display.
int answerTextOnly(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    nameApplication();
    return answerCommandLine(CommandLine::parse(QCoreApplication::arguments(),
                                                QProcessEnvironment::systemEnvironment()))
        .value_or(0);
}

// A message on screen beside the window, gone once read.
QMessageBox* nonModalMessage(QMessageBox::Icon icon, const QString& text)
{
    auto* message = new QMessageBox(icon, QStringLiteral("Kestrow"), text);
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->setWindowModality(Qt::NonModal);
    return message;
}

// A warning that stays on screen while something of the store fails, with the
// reason, and goes once it works again; `workingAgain`, if any, is then said.
std::function<void(bool, const QString&)> storeAlert(QString text, QString advice, QString workingAgain = {})
{
    auto alert = std::make_shared<QPointer<QMessageBox>>();
    return [alert, text, advice, workingAgain](bool working, const QString& reason) {
        if (working) {
            if (!*alert)
                return;
            (*alert)->deleteLater();
            if (!workingAgain.isEmpty())
                nonModalMessage(QMessageBox::Information, workingAgain)->show();
            return;
        }
        if (!*alert)
            *alert = nonModalMessage(QMessageBox::Warning, text);
        (*alert)->setInformativeText(advice + QStringLiteral("\n\n") + reason);
        (*alert)->show();
    };
}

// Says on screen while the store cannot be read (it is tried again meanwhile),
// and while saves to it fail, until they work again; and once, that a saved
// session that could not be read was put aside.
void showStoreProblems(SqliteStore& store)
{
    const auto unreadable = storeAlert(QStringLiteral("The saved session cannot be read."),
                                       QStringLiteral("Kestrow keeps trying and loads it as soon as it can; "
                                                      "until then nothing is saved."));
    QObject::connect(&store, &SqliteStore::availabilityChanged, &store, unreadable);
    // The first attempt may have failed before anyone listened.
    if (const QString reason = store.unavailableReason(); !reason.isEmpty())
        unreadable(false, reason);
    QObject::connect(&store, &SqliteStore::writingChanged, &store,
                     storeAlert(QStringLiteral("The session cannot be saved."),
                                QStringLiteral("Kestrow keeps trying; what changed since the last save is lost if "
                                               "Kestrow ends before saving works again."),
                                QStringLiteral("The session is saved again.")));
    QObject::connect(&store, &SqliteStore::movedAside, &store,
                     [](const QString& notice) { nonModalMessage(QMessageBox::Warning, notice)->show(); });
}

} // namespace

int main(int argc, char** argv)
{
    if (CommandLine::asksOnlyForText(QStringList(argv + 1, argv + argc)))
        return answerTextOnly(argc, argv);

    QApplication application(argc, argv);
    nameApplication();
    QApplication::setDesktopFileName(QStringLiteral("kestrow"));

    const CommandLine commandLine =
        CommandLine::parse(QApplication::arguments(), QProcessEnvironment::systemEnvironment());
    if (const std::optional<int> exitCode = answerCommandLine(commandLine))
        return *exitCode;
    const QuitOnSignal quitOnSignal;
    SystemSettings settings;
    commandLine.applyTo(settings);
    PeerLinkController::Settings peerSettings;
    peerSettings.latestEditsFile = settings.dataFolder + QStringLiteral("/PeerEdits.json");
    settings.makePeerLink = peerLinkOnDnsSd(peerSettings);
    // Starts the link and the loading of the session.
    std::unique_ptr<CompositionRoot> program;
    try {
        program = std::make_unique<CompositionRoot>(application, std::move(settings), std::make_unique<ProgramScreens>(SettingsScreensOptions{
                                                        .support = commandLine.support,
                                                        .openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); },
                                                        .canOpenLinks = desktopCanOpenLinks}),
                                                    ApplicationShell::Options{.drawings = kitDrawings()});
    } catch (const DataFolderInUse& refusal) {
        // Two copies on one store would erase each other's saves.
        QMessageBox::critical(nullptr, QStringLiteral("Kestrow"), refusal.message());
        return 1;
    }
    program->show();
    showStoreProblems(program->system().store());
    return application.exec();
}
