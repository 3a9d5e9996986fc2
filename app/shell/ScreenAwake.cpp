/*
 * Asks the desktop over D-Bus to hold off its screen saver, and later withdraws the request. The
 * cookie from the desktop's reply is the whole state: while one is held the screen counts as kept
 * awake, and handing it back ends the request. Destruction withdraws a request still held.
 */
#include "shell/ScreenAwake.h"

#include "shell/ShellLog.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace kestrow {

namespace {

const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreenAwake::ScreenAwake(QString service) : service_(std::move(service)) {}

ScreenAwake::~ScreenAwake()
{
    release();
}

void ScreenAwake::setKeepAwake(bool keepAwake)
{
    // A second request would overwrite the cookie of the first, which could then not be withdrawn.
    if (keepAwake == isInhibiting())
        return;
    if (keepAwake)
        inhibit();
    else
        release();
}

bool ScreenAwake::inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusInterface screenSaver(service_, screenSaverPath, screenSaverInterface, bus);
        if (screenSaver.isValid()) {
            const QDBusReply<quint32> reply =
                screenSaver.call(QStringLiteral("Inhibit"), QStringLiteral("Kestrow"),
                                 QStringLiteral("Following the mixers during a show"));
            if (reply.isValid()) {
                cookie_ = reply.value();
                qCInfo(shellLog) << "Screen kept awake";
                return true;
            }
        }
    }
    // The cookie stays empty after a failure, so the next setKeepAwake(true) tries again; just the
    // log line is held to one per object.
    if (!reportedMissing_) {
        reportedMissing_ = true;
        qCInfo(shellLog) << "No screen saver inhibit call on this desktop: the screen may dim";
    }
    return false;
}

void ScreenAwake::release()
{
    if (!cookie_)
        return;
    QDBusInterface screenSaver(service_, screenSaverPath, screenSaverInterface, QDBusConnection::sessionBus());
    if (screenSaver.isValid())
        screenSaver.call(QStringLiteral("UnInhibit"), *cookie_);
    // Dropped even when the service has gone, so that a later switch-on asks anew.
    cookie_.reset();
    qCInfo(shellLog) << "Screen may dim again";
}

} // namespace kestrow
