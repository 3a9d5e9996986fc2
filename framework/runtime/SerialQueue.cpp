/*
 * Runs work on a thread of its own by posting it to a plain QObject that lives there, whose event
 * loop takes the posts in order. async and sync post directly, while asyncAfter sets up a timer on
 * that thread.
 */
#include "runtime/SerialQueue.h"

#include "runtime/ContextCalls.h"

namespace kestrow {

SerialQueue::SerialQueue(const QString& label)
    : thread_(std::make_unique<QThread>()), context_(std::make_unique<QObject>())
{
    thread_->setObjectName(label);
    // Done here because an object can be moved only from the thread it currently lives on.
    context_->moveToThread(thread_.get());
    thread_->start();
}

SerialQueue::~SerialQueue()
{
    // quit() only asks the event loop to end; wait() blocks until the running item has returned
    // and the thread has finished.
    thread_->quit();
    thread_->wait();
    // The thread is gone, so its objects can be destroyed from here.
    context_.reset();
}

QString SerialQueue::label() const
{
    return thread_->objectName();
}

QThread* SerialQueue::thread() const
{
    return thread_.get();
}

QObject* SerialQueue::context() const
{
    return context_.get();
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == thread_.get();
}

void SerialQueue::async(Work work)
{
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

void SerialQueue::sync(Work work)
{
    if (isCurrent()) {
        work();
        return;
    }
    // The work takes its turn behind the items already posted, so the caller waits for those as
    // well.
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::BlockingQueuedConnection);
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, Work work)
{
    runAfter(context_.get(), delay, std::move(work));
}

} // namespace kestrow
