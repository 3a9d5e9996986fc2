/*
 * Gives Avahi a table of functions that run its watches on QSocketNotifier and its timeouts on
 * single-shot QTimer objects. Avahi calls these functions and keeps the returned pointers until it
 * hands them to the matching free function, while the Qt signals call Avahi's callbacks. The poll
 * object holds only the table; each watch or timeout carries its own state.
 */
#include "peer/AvahiQtPoll.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <algorithm>
#include <memory>

// The structure names are Avahi's: it declares them and lets the poll define them.
struct AvahiWatch {
    int fd;
    AvahiWatchCallback callback;
    void* userdata;
    AvahiWatchEvent lastEvents = static_cast<AvahiWatchEvent>(0);
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback;
    void* userdata;
    std::unique_ptr<QTimer> timer;
};

namespace kestrow {

namespace {

void dispatch(AvahiWatch* watch, AvahiWatchEvent event)
{
    // Stored before the call because the callback may ask for it through watchGetEvents. The
    // callback may also free the watch, so nothing touches it afterwards.
    watch->lastEvents = event;
    watch->callback(watch, watch->fd, event, watch->userdata);
}

void enable(AvahiWatch* watch, AvahiWatchEvent events)
{
    watch->read->setEnabled((events & AVAHI_WATCH_IN) != 0);
    watch->write->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata)
{
    auto* watch = new AvahiWatch{fd, callback, userdata, static_cast<AvahiWatchEvent>(0), nullptr, nullptr};
    watch->read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    watch->write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(watch->read.get(), &QSocketNotifier::activated, watch->read.get(),
                     [watch] { dispatch(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->write.get(), &QSocketNotifier::activated, watch->write.get(),
                     [watch] { dispatch(watch, AVAHI_WATCH_OUT); });
    // A new notifier starts enabled, so this switches off a direction Avahi did not ask for.
    enable(watch, events);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events)
{
    enable(watch, events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch)
{
    return watch->lastEvents;
}

// Avahi may free a watch from inside its own callback: the notifiers go later.
void watchFree(AvahiWatch* watch)
{
    watch->read->setEnabled(false);
    watch->write->setEnabled(false);
    watch->read.release()->deleteLater();
    watch->write.release()->deleteLater();
    delete watch;
}

void arm(AvahiTimeout* timeout, const struct timeval* deadline)
{
    // Without a deadline the timeout exists but does not fire until timeoutUpdate gives it one.
    if (!deadline) {
        timeout->timer->stop();
        return;
    }
    struct timeval now;
    gettimeofday(&now, nullptr);
    // With the deadline at 12.25 s and the clock at 10.90 s: 2 * 1000 + (250000 - 900000) / 1000 =
    // 1350 ms.
    const long long milliseconds = (static_cast<long long>(deadline->tv_sec) - now.tv_sec) * 1000
        + (static_cast<long long>(deadline->tv_usec) - now.tv_usec) / 1000;
    // A deadline already past gives 0 and fires on the next pass of the event loop; the upper
    // limit of a day, 86400000 ms, fits the int that start takes.
    timeout->timer->start(static_cast<int>(std::clamp<long long>(milliseconds, 0, 24LL * 3600 * 1000)));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* deadline, AvahiTimeoutCallback callback,
                         void* userdata)
{
    auto* timeout = new AvahiTimeout{callback, userdata, std::make_unique<QTimer>()};
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer.get(), &QTimer::timeout, timeout->timer.get(),
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    arm(timeout, deadline);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* deadline)
{
    arm(timeout, deadline);
}

void timeoutFree(AvahiTimeout* timeout)
{
    timeout->timer->stop();
    // The timer may be the one whose signal is calling us, so it is deleted later rather than
    // here.
    timeout->timer.release()->deleteLater();
    delete timeout;
}

} // namespace

AvahiQtPoll::AvahiQtPoll()
{
    poll_.userdata = this;
    poll_.watch_new = watchNew;
    poll_.watch_update = watchUpdate;
    poll_.watch_get_events = watchGetEvents;
    poll_.watch_free = watchFree;
    poll_.timeout_new = timeoutNew;
    poll_.timeout_update = timeoutUpdate;
    poll_.timeout_free = timeoutFree;
}

} // namespace kestrow
