#include "shell/QuitOnSignal.h"

#include "shell/ShellLog.h"

#include <QCoreApplication>
#include <QEvent>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrow {

namespace {

// Written by the handler, read by the reader thread: a handler may only write.
int signalPipe[2] = {-1, -1};

constexpr char signalled = 1;
constexpr char stopReading = 0;

void onSignal(int)
{
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &signalled, 1);
    errno = saved;
}

void readSignals()
{
    for (;;) {
        char byte = stopReading;
        const ssize_t read = ::read(signalPipe[1], &byte, 1);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0 || byte == stopReading)
            return;
        qCInfo(shellLog) << "Asked to end: quitting";
        // Ahead of the posted work of the GUI thread, so the answer never waits behind it.
        if (QCoreApplication* application = QCoreApplication::instance())
            QCoreApplication::postEvent(application, new QEvent(QEvent::Quit), Qt::HighEventPriority);
    }
}

} // namespace

QuitOnSignal::QuitOnSignal()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qCWarning(shellLog) << "Termination signals will end the program without saving";
        return;
    }
    reader_ = std::thread(readSignals);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    if (!reader_.joinable())
        return;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &stopReading, 1);
    reader_.join();
}

} // namespace kestrow
