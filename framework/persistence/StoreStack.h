#pragma once

#include <functional>

namespace kestrow {

class StoreContext;

// The store's stack as the worker sees it: where a task runs and on what.
class StoreStack {
public:
    using Task = std::function<void(StoreContext&)>;

    virtual ~StoreStack() = default;

    // Runs `task` later on a background thread with a context made for this one
    // task; tasks may run at the same time as each other and as foreground work.
    virtual void performBackgroundTask(Task task) = 0;
    // Runs `task` later on the application's main thread, one at a time in the
    // order given; returns at once, also when called on the main thread.
    virtual void performForegroundTask(Task task) = 0;
};

} // namespace kestrow
