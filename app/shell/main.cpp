/*
 * Starts the program along one of two paths. A command line that asks only for text is answered
 * under a QCoreApplication; any other gets the GUI application, has its options parsed and laid
 * over the settings, and then runs the composed program until the event loop ends. Either path
 * sets the application's names before it parses.
 */
#include "peer/PeerLinkOnDnsSd.h"
#include "shell/CommandLine.h"
#include "shell/CompositionRoot.h"
#include "shell/KitDrawings.h"
#include "shell/ProgramScreens.h"
#include "shell/QuitOnSignal.h"

#include <QApplication>

#include <cstdio>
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
    // A failing answer goes to stderr, so that it stays out of output piped from stdout.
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
    // Tests whether there is a code, not its value: a code of 0 ends the program here too.
    if (const std::optional<int> exitCode = answerCommandLine(commandLine))
        return *exitCode;
    quitOnTerminationSignals();
    SystemSettings settings;
    commandLine.applyTo(settings);
    settings.makePeerLink = peerLinkOnDnsSd();
    // The settings are moved away here, so changes to them belong above. Declared after the
    // application, the program is destroyed before it when main returns.
    CompositionRoot program(application, std::move(settings), std::make_unique<ProgramScreens>(),
                            ApplicationShell::Options{.drawings = kitDrawings()});
    program.show();
    return application.exec();
}
