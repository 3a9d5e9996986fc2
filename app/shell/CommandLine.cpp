#include "shell/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>

namespace kestrow {

bool CommandLine::asksOnlyForText(const QStringList& arguments)
{
    static const QStringList textOptions{QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("-?"),
                                         QStringLiteral("--help-all"), QStringLiteral("-v"),
                                         QStringLiteral("--version")};
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const QString& argument) { return textOptions.contains(argument); });
}

CommandLine CommandLine::parse(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Remote-controls, monitors and maintains the hub and mixers on the local network.\n"
        "Each option can also be given in the environment variable named beside it; "
        "the command line wins.\n"
        "Log categories (com.Kestrow.Quenvar.network, .coordinator, .shell, ...) are "
        "switched with QT_LOGGING_RULES, e.g. QT_LOGGING_RULES='com.Kestrow.Quenvar.*.debug=true'."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption udpAddress(QStringLiteral("udp-address"),
                                        QStringLiteral("Destination of every hardware datagram "
                                                       "(KESTROW_UDP_ADDRESS; default 255.255.255.255)."),
                                        QStringLiteral("address"));
    const QCommandLineOption udpPort(QStringLiteral("udp-port"),
                                     QStringLiteral("Destination port, and the port the link binds "
                                                    "(KESTROW_UDP_PORT; default 6970)."),
                                     QStringLiteral("port"));
    const QCommandLineOption firmwareUrl(QStringLiteral("firmware-url"),
                                         QStringLiteral("The firmware server's firmware folder "
                                                        "(KESTROW_FIRMWARE_URL)."),
                                         QStringLiteral("url"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder of the session store (KESTROW_DATA_DIR; default "
                                                    "the user's application data folder)."),
                                     QStringLiteral("folder"));
    parser.addOptions({udpAddress, udpPort, firmwareUrl, dataDir});

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.exitNow = true;
        result.exitCode = 2;
        result.output = parser.errorText() + QLatin1Char('\n');
        return result;
    }
    if (parser.isSet(help)) {
        result.exitNow = true;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.exitNow = true;
        result.output = QStringLiteral("Kestrow %1\n").arg(QCoreApplication::applicationVersion());
        return result;
    }
    result.dataFolder = parser.isSet(dataDir) ? parser.value(dataDir) : environment.value(QStringLiteral("KESTROW_DATA_DIR"));
    return result;
}

} // namespace kestrow
