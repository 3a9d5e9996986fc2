/*
 * Answers for the link's address, port and firmware server from one settings object, read from the
 * command line and environment at the first call and kept until the program ends.
 */
#include "network/NetworkRequirement.h"

#include "network/LinkSettings.h"
#include "network/NetworkLog.h"

#include <QCoreApplication>

namespace kestrow {

namespace {

const LinkSettings& settings()
{
    // A static local is built once even when threads race here, so its errors are logged once. A
    // first call before the application object exists leaves out the arguments for the whole run.
    static const LinkSettings read = [] {
        const QStringList arguments =
            QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList{};
        LinkSettings result =
            LinkSettings::fromSources(arguments, QProcessEnvironment::systemEnvironment());
        for (const QString& error : std::as_const(result.errors))
            qCWarning(networkLog).noquote() << error;
        return result;
    }();
    return read;
}

} // namespace

QHostAddress NetworkRequirement::udpAddress()
{
    return settings().udpAddress;
}

std::uint16_t NetworkRequirement::udpPort()
{
    return settings().udpPort;
}

QUrl NetworkRequirement::firmwareServerUrl()
{
    return settings().firmwareServerUrl;
}

QStringList NetworkRequirement::overrideErrors()
{
    return settings().errors;
}

} // namespace kestrow
