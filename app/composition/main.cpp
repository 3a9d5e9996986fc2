/*
 * Runs the program from the command line to the event loop. Requests for text alone are answered
 * with a QCoreApplication, before a QApplication would need a display. Otherwise the parsed
 * options fill the system settings, which move into the composition root together with the
 * screens. A data folder already in use ends the run with an alert and exit code 1; after show(),
 * the event loop's result is the exit code.
 */
#include "peer/PeerLinkOnDnsSd.h"
#include "shell/CommandLine.h"
#include "composition/CompositionRoot.h"
#include "composition/DataFolderRefusal.h"
#include "shell/DesktopLinks.h"
#include "shell/KitDrawings.h"
#include "composition/ProgramScreens.h"
#include "shell/QuitOnSignal.h"
#include "widgets/AlertDialog.h"

#include <QApplication>
#include <QDesktopServices>

#include <cstdio>
#include <memory>
#include <optional>

using namespace kestrow;

namespace {

// Qt derives its standard paths and default QSettings from these names; both start paths set them
// before the command line is parsed.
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
    // A nonzero exit code sends the text to stderr, so that piped standard output does not receive
    // it.
    std::fputs(qPrintable(commandLine.output), commandLine.exitCode == 0 ? stdout : stderr);
    return commandLine.exitCode;
}

// Help and version answer without a display.
int answerTextOnly(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    nameApplication();
    // If parsing gives no reason to exit, nothing is printed and the result is 0.
    return answerCommandLine(CommandLine::parse(QCoreApplication::arguments(),
                                                QProcessEnvironment::systemEnvironment()))
        .value_or(0);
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
    // A named local, so that it lives until main returns and spans the event loop.
    const QuitOnSignal quitOnSignal;
    SystemSettings settings;
    commandLine.applyTo(settings);
    PeerLinkController::Settings peerSettings;
    // Comes after applyTo(), so the path uses the data folder as the command line left it.
    peerSettings.latestEditsFile = settings.dataFolder + QStringLiteral("/PeerEdits.json");
    settings.makePeerLink = peerLinkOnDnsSd(peerSettings);
    // Reads the store; the link and the screens start once it is read.
    std::unique_ptr<CompositionRoot> program;
    // The exception leaves the constructor, so `program` is still null in the handler.
    try {
        program = std::make_unique<CompositionRoot>(application, std::move(settings), std::make_unique<ProgramScreens>(SettingsScreensOptions{
                                                        .support = commandLine.support,
                                                        .openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); },
                                                        .canOpenLinks = desktopCanOpenLinks}),
                                                    ApplicationShell::Options{.drawings = kitDrawings()});
    } catch (const DataFolderInUse& refusal) {
        // Two copies on one store would erase each other's saves.
        dataFolderRefusal(application, refusal.message())->exec();
        return 1;
    }
    program->show();
    return application.exec();
}
