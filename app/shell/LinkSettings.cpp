/*
 * Turns the optional override texts into typed settings and copies the result into a system's
 * settings. Each override is parsed on its own, so a bad text adds a line to `errors` and leaves
 * that one default in place while the others still apply. applyTo does not look at `errors`.
 */
#include "shell/LinkSettings.h"

#include "coordinator/KestrowSystem.h"
#include "network/NetworkRequirement.h"

namespace kestrow {

namespace {

QString rejected(const char* what, const QString& value, const char* why)
{
    // The three-argument arg() fills all places in one pass, so a "%1" or "%3" inside the user's
    // value stays as typed.
    return QStringLiteral("%1: \"%2\" %3").arg(QString::fromLatin1(what), value, QString::fromLatin1(why));
}

} // namespace

LinkSettings LinkSettings::fromOverrides(const Overrides& overrides)
{
    LinkSettings settings;
    settings.udpAddress = QHostAddress(QString::fromLatin1(NetworkRequirement::defaultUdpAddress));
    settings.udpPort = NetworkRequirement::defaultUdpPort;
    settings.firmwareServerUrl = QUrl(QString::fromLatin1(NetworkRequirement::defaultFirmwareServerUrl));

    if (const auto& value = overrides.udpAddress) {
        const QHostAddress address(value->trimmed());
        // Empty text and host names give a null address too, since nothing is looked up here.
        if (address.isNull())
            settings.errors << rejected("--udp-address / KESTROW_UDP_ADDRESS", *value, "is not an IP address");
        else
            settings.udpAddress = address;
    }
    if (const auto& value = overrides.udpPort) {
        bool ok = false;
        const uint port = value->trimmed().toUInt(&ok);
        // Checked while still wider than 16 bits: 65536 is rejected here, where the cast alone
        // would turn it into 0.
        if (!ok || port == 0 || port > 65535)
            settings.errors << rejected("--udp-port / KESTROW_UDP_PORT", *value, "is not a port from 1 to 65535");
        else
            settings.udpPort = static_cast<quint16>(port);
    }
    if (const auto& value = overrides.firmwareServerUrl) {
        QUrl url(value->trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
            settings.errors << rejected("--firmware-url / KESTROW_FIRMWARE_URL", *value, "is not an http or https URL");
        } else {
            // File names are resolved against it, so it names a folder.
            if (!url.path().endsWith('/'))
                url.setPath(url.path() + '/');
            // A path of "/fw" is stored as "/fw/"; without the slash, resolving a name would
            // replace "fw".
            settings.firmwareServerUrl = url;
        }
    }
    return settings;
}

void LinkSettings::applyTo(SystemSettings& settings) const
{
    settings.link.address = udpAddress;
    settings.link.port = udpPort;
    settings.firmwareServerUrl = firmwareServerUrl;
}

} // namespace kestrow
