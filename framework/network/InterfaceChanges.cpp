/*
 * Listens on a kernel netlink socket and turns each wake-up into one `changed` signal. If opening
 * or binding the socket fails, the descriptor stays -1, no notifier is made and the object stays
 * silent.
 */
#include "network/InterfaceChanges.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kestrow {

InterfaceChanges::InterfaceChanges(QObject* parent) : QObject(parent)
{
    const int descriptor = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (descriptor < 0)
        return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
}

InterfaceChanges::~InterfaceChanges()
{
    // The notifier must go before the descriptor it watches is closed, as the system may hand the
    // same number out again.
    notifier_.reset();
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void InterfaceChanges::drain()
{
    // What the messages say does not matter: the watcher asks the interfaces
    // again. A burst (or an overrun, ENOBUFS) is told once.
    char buffer[8192];
    for (;;) {
        const ssize_t received = ::recv(descriptor_, buffer, sizeof buffer, 0);
        if (received > 0 || (received < 0 && (errno == EINTR || errno == ENOBUFS)))
            continue;
        // The socket is non-blocking, so once empty it answers with an error such as EAGAIN, which
        // ends the loop.
        break;
    }
    emit changed();
}

} // namespace kestrow
