/*
 * Fills in the defaults, then tries the three overrides one after another. Each is looked up in
 * the arguments first and the environment second, then parsed and either stored or reported, so a
 * bad value leaves the other two alone. The lookup settles on one source before parsing: a bad
 * command line value leaves the default and does not fall back to the environment.
 */
#include "network/LinkSettings.h"

#include "network/NetworkRequirement.h"

#include <optional>

namespace kestrow {

namespace {

struct Override {
    const char* option;
    const char* variable;
};

constexpr Override addressOverride{"--udp-address", "KESTROW_UDP_ADDRESS"};
constexpr Override portOverride{"--udp-port", "KESTROW_UDP_PORT"};
constexpr Override firmwareOverride{"--firmware-url", "KESTROW_FIRMWARE_URL"};

// The value of "--name value" or "--name=value"; the last one given wins.
std::optional<QString> optionValue(const QStringList& arguments, const QString& name)
{
    std::optional<QString> value;
    // Starts at 1 because the first argument is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A name that comes last has no value and is passed over. The increment steps over the
        // value, so it is not read as an option itself.
        if (argument == name && i + 1 < arguments.size())
            value = arguments[++i];
        else if (argument.startsWith(name + '='))
            value = argument.mid(name.size() + 1);
    }
    return value;
}

std::optional<QString> overrideValue(const Override& source, const QStringList& arguments,
                                     const QProcessEnvironment& environment)
{
    if (auto value = optionValue(arguments, QString::fromLatin1(source.option)))
        return value;
    const QString variable = QString::fromLatin1(source.variable);
    // Asks whether the variable exists, not what it holds: one that is set but empty still counts
    // as an override.
    if (environment.contains(variable))
        return environment.value(variable);
    return std::nullopt;
}

QString rejected(const Override& source, const QString& value, const char* why)
{
    return QStringLiteral("%1 / %2: \"%3\" %4; the default is kept")
        .arg(QString::fromLatin1(source.option), QString::fromLatin1(source.variable), value,
             QString::fromLatin1(why));
}

} // namespace

LinkSettings LinkSettings::fromSources(const QStringList& arguments,
                                       const QProcessEnvironment& environment)
{
    LinkSettings settings;
    settings.udpAddress = QHostAddress(QString::fromLatin1(NetworkRequirement::defaultUdpAddress));
    settings.udpPort = NetworkRequirement::defaultUdpPort;
    settings.firmwareServerUrl = QUrl(QString::fromLatin1(NetworkRequirement::defaultFirmwareServerUrl));

    if (auto value = overrideValue(addressOverride, arguments, environment)) {
        // Only a literal address parses; a host name is not looked up and ends as an error.
        const QHostAddress address(value->trimmed());
        if (address.isNull())
            settings.errors << rejected(addressOverride, *value, "is not an IP address");
        else
            settings.udpAddress = address;
    }
    if (auto value = overrideValue(portOverride, arguments, environment)) {
        bool ok = false;
        const uint port = value->trimmed().toUInt(&ok);
        // The range is checked while the number is still wide: 65536 cast to 16 bits would become
        // 0.
        if (!ok || port == 0 || port > 65535)
            settings.errors << rejected(portOverride, *value, "is not a port from 1 to 65535");
        else
            settings.udpPort = static_cast<quint16>(port);
    }
    if (auto value = overrideValue(firmwareOverride, arguments, environment)) {
        QUrl url(value->trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
            settings.errors << rejected(firmwareOverride, *value, "is not an http or https URL");
        } else {
            // File names are resolved against it, so it names a folder.
            if (!url.path().endsWith('/'))
                url.setPath(url.path() + '/');
            // Without the closing slash, resolving "a.bin" against the path "/fw" would give
            // "/a.bin" instead of "/fw/a.bin".
            settings.firmwareServerUrl = url;
        }
    }
    return settings;
}

} // namespace kestrow
