#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

namespace kestrow {

// A named thread with its own event loop that runs work one item at a time, in
// the order it was handed over. Objects that "run on" a queue live on thread().
// The queue must outlive every object and timer that lives on its thread.
class SerialQueue {
public:
    using Work = std::function<void()>;

    explicit SerialQueue(const QString& label);
    ~SerialQueue(); // finishes the running item, discards the rest, joins the thread

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString label() const;
    QThread* thread() const;
    // An object living on the queue's thread: the context for timers and
    // queued calls that must run there.
    QObject* context() const;
    bool isCurrent() const;

    void async(Work work);
    // Runs `work` on the queue and waits for it; called on the queue itself it
    // runs at once, so a queue never waits for itself.
    void sync(Work work);
    void asyncAfter(std::chrono::milliseconds delay, Work work);

private:
    std::unique_ptr<QThread> thread_;
    // Lives on thread_; the target of every posted item. Owned here, deleted
    // after the thread has stopped.
    std::unique_ptr<QObject> context_;
};

} // namespace kestrow
