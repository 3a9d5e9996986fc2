#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace kestrow {

// Throttled and debounced work of one owner, by identifier. Each owner keeps
// its own table, so two owners in one process never throttle each other.
// Once the table is destroyed none of its pending items runs.
//
// Any thread may call; a handler runs on the thread of its context (the
// application's main thread by default), which must outlive the item.
class PendingWork {
public:
    PendingWork();
    ~PendingWork();

    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;

    // Runs the first call's handler `interval` after it and drops every call
    // with the same identifier while that one is pending.
    void throttle(std::chrono::milliseconds interval, const QString& identifier, std::function<void()> handler,
                  QObject* context = nullptr);
    // Runs only the last call of a burst, `interval` after it. A pending item
    // of either kind blocks a throttle and is replaced by a debounce.
    void debounce(std::chrono::milliseconds interval, const QString& identifier, std::function<void()> handler,
                  QObject* context = nullptr);

    // The item pending under this identifier, of either kind, never runs; the
    // next call with the identifier schedules anew.
    void cancelThrottlingTimer(const QString& identifier);

    // Whether an item with this identifier waits to run.
    bool isPending(const QString& identifier) const;

private:
    struct Items;

    void schedule(std::chrono::milliseconds interval, const QString& identifier, quint64 id,
                  std::function<void()> handler, QObject* context);

    const std::shared_ptr<Items> items_;
};

} // namespace kestrow
