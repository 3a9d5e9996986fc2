#pragma once

#include "support/TestNetwork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QProcess>

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace kestrow::test {

// One more computer inside the private test network (scripts/test-host.sh): a
// namespace of its own on a bridge, with its own D-Bus and avahi-daemon.
// Programs run there through nsenter; the host ends with this object.
class TestHost {
public:
    enum class Avahi { test, shipped };
    // A late host has no D-Bus and avahi-daemon until startDaemons().
    enum class Daemons { atStart, late };

    explicit TestHost(Avahi avahi, Daemons daemons = Daemons::atStart)
    {
        if (!insideTestNetwork())
            return;
        holder_.setProgram(QStringLiteral(KESTROW_SOURCE_DIR) + QStringLiteral("/scripts/test-host.sh"));
        QStringList arguments{avahi == Avahi::test ? QStringLiteral("test") : QStringLiteral("default")};
        if (daemons == Daemons::late)
            arguments << QStringLiteral("late");
        holder_.setArguments(arguments);
        holder_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder_.start();
        const QString line = readLine(std::chrono::seconds(20));
        if (line.startsWith(QStringLiteral("ready "))) {
            pid_ = line.section(QLatin1Char(' '), 1, 1).toLongLong();
            address_ = QHostAddress(line.section(QLatin1Char(' '), 2, 2));
        }
    }
    ~TestHost()
    {
        if (holder_.state() == QProcess::NotRunning)
            return;
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished(10000))
            holder_.kill();
        holder_.waitForFinished(5000);
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    bool isUp() const { return pid_ > 0; }
    // Its IPv4 address on the bridge.
    QHostAddress address() const { return address_; }

    // A TCP socket of this host's network, not yet connected, so that what it
    // reaches sees this host; -1 when none could be made. Only the calling
    // thread visits the host's network, and only for the making.
    int tcpSocket() const
    {
        const int here = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int there = ::open(qPrintable(QStringLiteral("/proc/%1/ns/net").arg(pid_)), O_RDONLY | O_CLOEXEC);
        int made = -1;
        if (here >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
            made = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // A thread left in the host's network would test the wrong one.
            if (::setns(here, CLONE_NEWNET) != 0)
                std::abort();
        }
        for (const int fd : {here, there}) {
            if (fd >= 0)
                ::close(fd);
        }
        return made;
    }

    // Moves the calling thread into this host's network for good: a thread of
    // the test's own, which sees the host as its programs do.
    bool joinNetwork() const
    {
        const int there = ::open(qPrintable(QStringLiteral("/proc/%1/ns/net").arg(pid_)), O_RDONLY | O_CLOEXEC);
        const bool joined = there >= 0 && ::setns(there, CLONE_NEWNET) == 0;
        if (there >= 0)
            ::close(there);
        return joined;
    }

    // As the host's computer starts again: its programs read a boot id of
    // their own from then on, seen in the host's own mount namespace only.
    // Its programs end first, as they would.
    bool restartComputer() const
    {
        return run(QStringLiteral("boot=/run/boot_id-$(cat /proc/sys/kernel/random/uuid) && "
                                  "cat /proc/sys/kernel/random/uuid >\"$boot\" && "
                                  "mount --bind \"$boot\" /proc/sys/kernel/random/boot_id"));
    }

    // Takes the host's default route away, as on a rig's network with no gateway.
    bool removeDefaultRoute() const { return run(QStringLiteral("ip route del default")); }

    // Runs a shell command on this host; true when it succeeded.
    bool run(const QString& shellCommand) const
    {
        QProcess shell;
        shell.start(enter(), command(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shellCommand}));
        return shell.waitForFinished(10000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
    }

    // How `program` is started on this host.
    QStringList command(const QString& program, const QStringList& arguments) const
    {
        // Entering a mount namespace resets the root to the namespace's own;
        // -r and -w keep the host's root and folder, so a suite run inside a
        // chroot still finds its programs.
        return QStringList{QStringLiteral("-t"), QString::number(pid_), QStringLiteral("-n"), QStringLiteral("-m"),
                           QStringLiteral("-r"), QStringLiteral("-w"), QStringLiteral("--"), program}
            + arguments;
    }
    static QString enter() { return QStringLiteral("nsenter"); }

    // Splits the host from the others and joins it again, its own link staying
    // up, as a LAN split behind a switch would.
    bool setLinked(bool linked)
    {
        const QString word = linked ? QStringLiteral("up") : QStringLiteral("down");
        holder_.write((word + QLatin1Char('\n')).toUtf8());
        return readLine(std::chrono::seconds(10)) == QStringLiteral("done ") + word;
    }

    // Sends what this host sends to `peer`, over IPv4 and IPv6, through
    // `dropper`, another host, which forwards nothing and says nothing, as a
    // path that loses it; none sends it straight again. The DNS-SD's
    // multicast still passes.
    bool routeThrough(const TestHost& peer, const TestHost* dropper) const
    {
        const QString link = QStringLiteral("\"$(ip route show default | cut -d' ' -f3)\"");
        const QString peerIPv6 = peer.linkLocalAddress();
        if (peerIPv6.isEmpty())
            return false;
        if (!dropper)
            return run(QStringLiteral("ip route del %1/32 && ip -6 route del %2/128 dev %3")
                           .arg(peer.address().toString(), peerIPv6, link));
        const QString dropperIPv6 = dropper->linkLocalAddress();
        return !dropperIPv6.isEmpty()
            && run(QStringLiteral("ip route add %1/32 via %2 && ip -6 route add %3/128 via %4 dev %5")
                       .arg(peer.address().toString(), dropper->address().toString(), peerIPv6, dropperIPv6, link));
    }

    // Its IPv6 link-local address on the bridge; empty when it has none.
    QString linkLocalAddress() const
    {
        QProcess shell;
        shell.start(enter(), command(QStringLiteral("/bin/sh"),
                                     {QStringLiteral("-c"), QStringLiteral("ip -6 -o addr show scope link")}));
        if (!shell.waitForFinished(10000))
            return {};
        const QString listed = QString::fromUtf8(shell.readAllStandardOutput());
        const qsizetype at = listed.indexOf(QStringLiteral("inet6 "));
        return at < 0 ? QString() : listed.mid(at + 6).section(QLatin1Char('/'), 0, 0);
    }

    // One more IPv4 address on the host's link, as one more computer behind it.
    bool addAddress(const QHostAddress& address) const
    {
        return run(QStringLiteral("ip addr add %1/16 dev \"$(ip route show default | cut -d' ' -f3)\"")
                       .arg(address.toString()));
    }

    // What the host's avahi-daemon says of its state on the host's bus, for
    // a failure's message.
    QString dnsSdState() const
    {
        QProcess ask;
        ask.setProcessChannelMode(QProcess::MergedChannels);
        ask.start(enter(), command(QStringLiteral("dbus-send"),
                                   {QStringLiteral("--system"), QStringLiteral("--print-reply=literal"),
                                    QStringLiteral("--dest=org.freedesktop.Avahi"), QStringLiteral("/"),
                                    QStringLiteral("org.freedesktop.Avahi.Server.GetState")}));
        if (!ask.waitForFinished(10000))
            return QStringLiteral("its avahi-daemon did not answer within 10 s");
        const QString said = QString::fromUtf8(ask.readAll()).simplified();
        static const QStringList states{QStringLiteral("invalid"), QStringLiteral("registering"),
                                        QStringLiteral("running"), QStringLiteral("in a name collision"),
                                        QStringLiteral("failed")};
        bool read = false;
        const int state = said.section(QLatin1Char(' '), 1, 1).toInt(&read);
        if (said.startsWith(QStringLiteral("int32 ")) && read && state >= 0 && state < states.size())
            return QStringLiteral("its avahi-daemon is ") + states[state];
        return QStringLiteral("its avahi-daemon did not say its state: ") + said;
    }

    // Starts the host's D-Bus and avahi-daemon (a late host's, or again after
    // stopDaemons()); they come up a moment later.
    bool startDaemons()
    {
        holder_.write("daemons\n");
        return readLine(std::chrono::seconds(10)) == QStringLiteral("done daemons");
    }
    // Stops them, as when they go away under the host's programs.
    bool stopDaemons()
    {
        holder_.write("nodaemons\n");
        return readLine(std::chrono::seconds(10)) == QStringLiteral("done nodaemons");
    }

private:
    QString readLine(std::chrono::milliseconds bound)
    {
        QDeadlineTimer deadline(bound);
        while (!holder_.canReadLine() && !deadline.hasExpired() && holder_.state() != QProcess::NotRunning)
            holder_.waitForReadyRead(50);
        return QString::fromUtf8(holder_.readLine()).trimmed();
    }

    QProcess holder_;
    qint64 pid_ = 0;
    QHostAddress address_;
};

} // namespace kestrow::test
