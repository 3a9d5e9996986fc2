/*
 * Hands work to the thread a QObject lives on, directly or through that thread's event loop.
 * runAfter goes through runOn to create its timer there, because a QTimer has to be started from
 * its own thread.
 */
#include "runtime/ContextCalls.h"

#include <QObject>
#include <QThread>
#include <QTimer>

namespace kestrow {

void runOn(QObject* context, std::function<void()> work)
{
    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void runAfter(QObject* context, std::chrono::milliseconds delay, std::function<void()> work)
{
    // The delay starts once this runs on the context's thread, so time spent queued comes on top.
    runOn(context, [context, delay, work = std::move(work)]() mutable {
        auto* timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context, [timer, work = std::move(work)] {
            // Deferred because the timer is still emitting timeout at this point.
            timer->deleteLater();
            work();
        });
        timer->start(delay);
    });
}

} // namespace kestrow
