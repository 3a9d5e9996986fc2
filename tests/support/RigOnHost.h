#pragma once

#include "support/TestHost.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace kestrow::test {

// The simulator's rig on a host of the test network, on the copies' port,
// broadcasting as the hardware does; it ends with this object or at stop().
class RigOnHost {
public:
    RigOnHost() = default;
    RigOnHost(const RigOnHost&) = delete;
    RigOnHost& operator=(const RigOnHost&) = delete;
    ~RigOnHost() { stop(); }

    // `more` goes to the simulator after its port.
    bool start(const TestHost& host, quint16 port, const QStringList& more = {})
    {
        stop();
        const QString program
            = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/simulator/kestrow-sim");
        process_ = std::make_unique<QProcess>();
        process_->setProgram(TestHost::enter());
        process_->setArguments(
            host.command(program, QStringList{QStringLiteral("--port"), QString::number(port)} + more));
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->start();
        return host.isUp() && process_->waitForStarted(10000);
    }
    void stop()
    {
        if (!process_)
            return;
        process_->terminate();
        if (!process_->waitForFinished(5000))
            process_->kill();
        process_->waitForFinished(5000);
        process_.reset();
    }

private:
    std::unique_ptr<QProcess> process_;
};

} // namespace kestrow::test
