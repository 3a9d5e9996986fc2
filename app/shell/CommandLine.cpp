/*
 * Turns the arguments and the environment into one CommandLine value, without printing or ending
 * the program itself. parse first deals with bad options, help and version, each of which returns
 * early with exitNow and a text, and only then reads the settings through given. Link values are
 * checked by LinkSettings, whose errors end up in the same output. The caller has to look at
 * exitNow before using the rest, and applyTo then carries the data folder and link into the
 * system's settings; the support contact stays in the struct.
 */
#include "shell/CommandLine.h"

#include "coordinator/KestrowSystem.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace kestrow {

namespace {

// The option's value when given, else the variable's when set.
std::optional<QString> given(const QCommandLineParser& parser, const QCommandLineOption& option,
                             const QProcessEnvironment& environment, const QString& variable)
{
    // An option counts as given even when its value is empty, so --data-dir= hides a folder named
    // in the environment. When an option is repeated, value returns the last one.
    if (parser.isSet(option))
        return parser.value(option);
    // A variable that is set but empty counts as given too, and yields an empty string rather than
    // nullopt.
    if (environment.contains(variable))
        return environment.value(variable);
    return std::nullopt;
}

// What a telephone link dials: the digits, and a leading plus.
QString dialledDigits(const QString& written)
{
    QString digits;
    for (const QChar character : written) {
        // The plus is taken only while nothing has been collected, so "+00 (12) 34+5" becomes
        // "+001234" followed by "5". Text without digits or a plus gives an empty string.
        if (character.isDigit() || (character == QLatin1Char('+') && digits.isEmpty()))
            digits += character;
    }
    return digits;
}

} // namespace

// Compares whole arguments with a fixed list, without building a parser. The list has to match the
// names of the help and version options that parse adds.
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
        "Log categories (kestrow.network, .coordinator, .shell, ...) are "
        "switched with QT_LOGGING_RULES, e.g. QT_LOGGING_RULES='kestrow.*.debug=true'."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // The defaults named in these texts are only shown to the user. Nothing here applies them: an
    // option given nowhere reaches LinkSettings as nullopt.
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
    const QCommandLineOption supportEmail(QStringLiteral("support-email"),
                                          QStringLiteral("Where update cards for mixer bootloaders are asked for "
                                                         "by e-mail (KESTROW_SUPPORT_EMAIL)."),
                                          QStringLiteral("address"));
    const QCommandLineOption supportPhone(QStringLiteral("support-phone"),
                                          QStringLiteral("The telephone number for update cards, as written for "
                                                         "people (KESTROW_SUPPORT_PHONE)."),
                                          QStringLiteral("number"));
    const QCommandLineOption supportExtension(QStringLiteral("support-extension"),
                                              QStringLiteral("The extension of that number "
                                                             "(KESTROW_SUPPORT_EXTENSION)."),
                                              QStringLiteral("digits"));
    // The options must be known to the parser before it parses, or it would report them as
    // unknown.
    parser.addOptions({udpAddress, udpPort, firmwareUrl, dataDir, supportEmail, supportPhone, supportExtension});

    CommandLine result;
    // Unlike process, parse neither prints nor exits, so the error can be returned as text. This
    // check comes first: --help beside an unknown option gives the error and exit code 2, not the
    // help.
    if (!parser.parse(arguments)) {
        result.exitNow = true;
        result.exitCode = 2;
        result.output = parser.errorText() + QLatin1Char('\n');
        return result;
    }
    // exitCode keeps its default of 0 here and for the version. When both are asked for, the help
    // wins.
    if (parser.isSet(help)) {
        result.exitNow = true;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.exitNow = true;
        // The version is read from the application object, so it has to be set there before parse
        // is called.
        result.output = QStringLiteral("Kestrow %1\n").arg(QCoreApplication::applicationVersion());
        return result;
    }
    // Not given and given empty become the same here; applyTo turns either into the program's own
    // data folder.
    result.dataFolder = given(parser, dataDir, environment, QStringLiteral("KESTROW_DATA_DIR")).value_or(QString());
    // These stay optional, so that LinkSettings can tell a value that was not given from an empty
    // one.
    result.link = LinkSettings::fromOverrides({
        .udpAddress = given(parser, udpAddress, environment, QStringLiteral("KESTROW_UDP_ADDRESS")),
        .udpPort = given(parser, udpPort, environment, QStringLiteral("KESTROW_UDP_PORT")),
        .firmwareServerUrl = given(parser, firmwareUrl, environment, QStringLiteral("KESTROW_FIRMWARE_URL")),
    });
    // Trimming makes a value of spaces alone empty, which means the contact is not offered.
    result.support.email =
        given(parser, supportEmail, environment, QStringLiteral("KESTROW_SUPPORT_EMAIL")).value_or(QString()).trimmed();
    result.support.phone =
        given(parser, supportPhone, environment, QStringLiteral("KESTROW_SUPPORT_PHONE")).value_or(QString()).trimmed();
    // The number is kept twice: as written, to be read, and reduced to what can be dialled.
    result.support.phoneDigits = dialledDigits(result.support.phone);
    result.support.extension = dialledDigits(
        given(parser, supportExtension, environment, QStringLiteral("KESTROW_SUPPORT_EXTENSION")).value_or(QString()));
    // Running against another destination than the one asked for could reach
    // the wrong hardware: an unusable value ends the program like a bad option.
    if (!result.link.errors.isEmpty()) {
        // All the errors are reported together, one to a line, so that several bad values can be
        // corrected in one go.
        result.exitNow = true;
        result.exitCode = 2;
        result.output = result.link.errors.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return result;
}

void CommandLine::applyTo(SystemSettings& settings) const
{
    // Writes the data folder in either case, replacing whatever the settings held before.
    settings.dataFolder = dataFolder.isEmpty() ? SystemSettings::programDataFolder() : dataFolder;
    link.applyTo(settings);
}

} // namespace kestrow
