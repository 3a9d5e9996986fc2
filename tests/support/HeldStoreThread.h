#pragma once

#include "persistence/SqliteStore.h"
#include "persistence/StoreContext.h"
#include "persistence/StoreStack.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kestrow::test {

// Keeps a copy's store thread in a task of the test's own until let go (or
// gone): none of that copy's writes runs meanwhile, so none can take the
// folder before what the test does there. The task writes nothing, or is a
// save of the session begun while held, which writes once let go. Let go at
// the latest as it goes, before the copy waits for its store's tasks.
class HeldStoreThread {
public:
    enum class Then { writesNothing, savesTheSession };

    explicit HeldStoreThread(SqliteStore& store, Then then = Then::writesNothing)
    {
        if (then == Then::writesNothing) {
            store.performBackgroundTask([hold = hold_](StoreContext&) { hold->runUntilLetGo(); });
            return;
        }
        store.performWrite(WrittenAs::session().what, WrittenAs::session().rewrite,
                           [hold = hold_](StoreContext& context) {
                               hold->runUntilLetGo();
                               context.beginWriting();
                               context.execute(QStringLiteral("UPDATE SessionMO SET id = id"));
                               context.commit();
                           });
    }
    ~HeldStoreThread() { letGo(); }
    HeldStoreThread(const HeldStoreThread&) = delete;
    HeldStoreThread& operator=(const HeldStoreThread&) = delete;

    // Once true, whatever the copy hands its store thread waits behind the hold.
    bool running() const
    {
        std::lock_guard lock(hold_->mutex);
        return hold_->running;
    }
    void letGo()
    {
        {
            std::lock_guard lock(hold_->mutex);
            hold_->letGo = true;
        }
        hold_->changed.notify_all();
    }

private:
    struct Hold {
        void runUntilLetGo()
        {
            std::unique_lock lock(mutex);
            running = true;
            changed.wait(lock, [&] { return letGo; });
        }
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool running = false; // guarded by mutex
        bool letGo = false;   // guarded by mutex
    };
    std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
};

} // namespace kestrow::test
