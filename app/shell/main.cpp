#include "coordinator/KestrowSystem.h"
#include "peer/PeerLinkOnDnsSd.h"
#include "shell/ApplicationShell.h"
#include "shell/CommandLine.h"
#include "shell/KitDrawings.h"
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
    if (const std::optional<int> exitCode = answerCommandLine(commandLine))
        return *exitCode;
    quitOnTerminationSignals();
    SystemSettings settings;
    settings.dataFolder =
        commandLine.dataFolder.isEmpty() ? SystemSettings::programDataFolder() : commandLine.dataFolder;
    settings.makePeerLink = peerLinkOnDnsSd();
    // Starts the link and the loading of the session.
    KestrowSystem system(std::move(settings));
    ApplicationShell shell(application, ApplicationShell::lifecycleOf(system),
                           ApplicationShell::Options{.drawings = kitDrawings()});
    shell.show();
    return application.exec();
}
