#include "coordinator/StartAfterStoreRead.h"

#include "coordinator/CoordinatorLog.h"
#include "coordinator/WorkspaceController.h"
#include "persistence/SqliteStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>

namespace kestrow {

StartAfterStoreRead::StartAfterStoreRead(SqliteStore& store, WorkspaceController& workspace,
                                         std::function<void()> start)
    : store_(store), workspace_(workspace), start_(std::move(start))
{
    // The store tells the outcome of its first attempt to open as well.
    connect(&store_, &SqliteStore::availabilityChanged, this, &StartAfterStoreRead::storeAvailabilityChanged);
}

void StartAfterStoreRead::read()
{
    if (started_ || reading_)
        return;
    reading_ = true;
    rereadDue_ = false;
    workspace_.loadGlobalSettings(onMainThread([this](bool read) {
        if (!read) {
            readFailed();
            return;
        }
        workspace_.loadSession(onMainThread([this](bool populated) {
            if (populated)
                start();
            else
                readFailed();
        }));
    }));
}

std::function<void(bool)> StartAfterStoreRead::onMainThread(std::function<void(bool)> step)
{
    // A new session is stored, and its outcome told, on the store's thread;
    // the main thread runs the step, if this is still there.
    return [alive = std::weak_ptr<const bool>(alive_), step = std::move(step)](bool outcome) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, step, outcome] {
                if (alive.lock())
                    step(outcome);
            },
            Qt::QueuedConnection);
    };
}

void StartAfterStoreRead::start()
{
    reading_ = false;
    started_ = true;
    waitReason_.clear();
    qCInfo(coordinatorLog) << "The store is read; starting";
    start_();
    emit started();
}

void StartAfterStoreRead::readFailed()
{
    reading_ = false;
    // A store that cannot be opened is tried again by the store itself, which
    // says when it loads.
    if (const QString reason = store_.unavailableReason(); !reason.isEmpty()) {
        setWaitReason(reason);
        return;
    }
    setWaitReason(QStringLiteral("%1 opened, but Kestrow could not read its session there or store a new one just "
                                 "now: another program may be holding it.")
                      .arg(QDir::toNativeSeparators(store_.storePath())));
    rereadDue_ = true;
    QTimer::singleShot(rereadDelay_, this, [this] {
        if (rereadDue_)
            read();
    });
    rereadDelay_ = std::min(rereadDelay_ * 2, longestRereadDelay);
}

void StartAfterStoreRead::storeAvailabilityChanged(bool loaded, const QString& reason)
{
    if (started_)
        return;
    if (!loaded) {
        setWaitReason(reason);
        return;
    }
    read();
}

void StartAfterStoreRead::setWaitReason(const QString& reason)
{
    if (reason == waitReason_)
        return;
    waitReason_ = reason;
    qCWarning(coordinatorLog).noquote() << "Waiting for the store:" << reason;
    emit waiting(reason);
}

} // namespace kestrow
