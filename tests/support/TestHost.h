#pragma once

#include "support/TestNetwork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>

#include <chrono>

namespace kestrow::test {

// One more computer inside the private test network (scripts/test-host.sh): a
// namespace of its own on a bridge, with its own D-Bus and avahi-daemon.
// Programs run there through nsenter; the host ends with this object.
class TestHost {
public:
    enum class Avahi { test, shipped };

    explicit TestHost(Avahi avahi)
    {
        if (!insideTestNetwork())
            return;
        holder_.setProgram(QStringLiteral(KESTROW_SOURCE_DIR) + QStringLiteral("/scripts/test-host.sh"));
        holder_.setArguments({avahi == Avahi::test ? QStringLiteral("test") : QStringLiteral("default")});
        holder_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder_.start();
        const QString line = readLine(std::chrono::seconds(20));
        if (line.startsWith(QStringLiteral("ready ")))
            pid_ = line.section(QLatin1Char(' '), 1).toLongLong();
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
};

} // namespace kestrow::test
