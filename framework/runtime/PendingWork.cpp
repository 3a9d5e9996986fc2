/*
 * Delays work by identifier, with one current id per identifier in a table that the scheduled
 * items share. throttle and debounce record a new id and then start a timer on the target's
 * thread; when it fires, the item runs its handler only if its id is still the current one.
 * Cancelling or replacing an item therefore leaves its timer alone: it fires later, finds itself
 * outdated and does nothing.
 */
#include "runtime/PendingWork.h"

#include "runtime/ContextCalls.h"

#include <QCoreApplication>

#include <map>
#include <mutex>

namespace kestrow {

// The value tells the current item from one that a debounce has replaced.
struct PendingWork::Items {
    std::mutex mutex;                     // guards every field below
    std::map<QString, quint64> pending;
    quint64 nextId = 0;
    bool alive = true;                    // false once the owner's table is gone
};

PendingWork::PendingWork() : items_(std::make_shared<Items>()) {}

PendingWork::~PendingWork()
{
    // Scheduled items hold the table too, so it can outlive this object; those that fire later
    // find alive false and return.
    std::lock_guard lock(items_->mutex);
    items_->alive = false;
    items_->pending.clear();
}

void PendingWork::throttle(std::chrono::milliseconds interval, const QString& identifier,
                           std::function<void()> handler, QObject* context)
{
    quint64 id = 0;
    {
        std::lock_guard lock(items_->mutex);
        if (items_->pending.contains(identifier))
            return;
        id = ++items_->nextId;
        items_->pending.emplace(identifier, id);
    }
    schedule(interval, identifier, id, std::move(handler), context);
}

void PendingWork::debounce(std::chrono::milliseconds interval, const QString& identifier,
                           std::function<void()> handler, QObject* context)
{
    quint64 id = 0;
    {
        std::lock_guard lock(items_->mutex);
        id = ++items_->nextId;
        // Overwriting the id outdates the earlier item. After two calls with ids 1 and 2, the
        // timer carrying 1 finds 2 in the table and returns, while the one carrying 2 runs.
        items_->pending[identifier] = id;
    }
    schedule(interval, identifier, id, std::move(handler), context);
}

void PendingWork::cancelThrottlingTimer(const QString& identifier)
{
    std::lock_guard lock(items_->mutex);
    items_->pending.erase(identifier);
}

bool PendingWork::isPending(const QString& identifier) const
{
    std::lock_guard lock(items_->mutex);
    return items_->pending.contains(identifier);
}

void PendingWork::schedule(std::chrono::milliseconds interval, const QString& identifier, quint64 id,
                           std::function<void()> handler, QObject* context)
{
    QObject* target = context ? context : QCoreApplication::instance();
    Q_ASSERT_X(target, "PendingWork", "needs a context or a QCoreApplication");
    auto item = [items = items_, identifier, id, handler = std::move(handler)] {
        const auto isCurrent = [&] {
            const auto found = items->pending.find(identifier);
            return items->alive && found != items->pending.end() && found->second == id;
        };
        {
            std::lock_guard lock(items->mutex);
            if (!isCurrent())
                return;
        }
        // Called without the lock, which is not recursive, so that the handler can use this table
        // itself. Its identifier stays pending meanwhile: a throttle with it from inside the
        // handler is dropped.
        handler();
        std::lock_guard lock(items->mutex);
        // Checked again because the handler may have debounced the same identifier; erasing then
        // would lose the newer item.
        if (isCurrent())
            items->pending.erase(identifier);
    };
    runAfter(target, interval, std::move(item));
}

} // namespace kestrow
