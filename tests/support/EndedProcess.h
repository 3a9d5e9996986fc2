#pragma once

#include <QProcess>

namespace kestrow::test {

// The pid of a process that really ran and has ended, taken while it ran.
inline qint64 endedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("sleep"), {QStringLiteral("0")});
    const qint64 pid = process.waitForStarted() ? process.processId() : 0;
    process.waitForFinished();
    return pid > 0 ? pid : 999999;
}

} // namespace kestrow::test
