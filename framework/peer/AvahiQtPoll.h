#pragma once

#include <avahi-common/watch.h>

namespace kestrow {

// Avahi's main-loop abstraction on Qt's event loop: watches become socket
// notifiers and timeouts become timers, all on the thread that made the poll
// (which must run an event loop and outlive everything made on the poll).
class AvahiQtPoll {
public:
    AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll&) = delete;
    AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;

    const AvahiPoll* poll() const { return &poll_; }

private:
    AvahiPoll poll_;
};

} // namespace kestrow
