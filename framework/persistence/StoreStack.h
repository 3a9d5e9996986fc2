#pragma once

#include <QString>

#include <functional>

namespace kestrow {

class StoreContext;

// The store's stack as the worker sees it: where a task runs and on what.
class StoreStack {
public:
    using Task = std::function<void(StoreContext&)>;
    // Who writes again what a write that failed left unwritten: its owner (the
    // autosave writes the session's changes at its next tick), or the store.
    enum class Rewrite { byItsOwner, byTheStore };

    virtual ~StoreStack() = default;

    // Runs `task` later on a background thread with a context made for this one
    // task; tasks may run at the same time as each other and as foreground work.
    virtual void performBackgroundTask(Task task) = 0;
    // Runs `task`, a write of `what` (worded for the user: "the settings"), as
    // performBackgroundTask does. Once a write of `what` fails for a cause
    // outside the store's contents (a lock, a full or read-only disk), `what`
    // waits until a later write of it lands, and saves are not said to work
    // again while anything waits. Written again `byTheStore`, the last such
    // write of each `what` is kept and run again after pauses, and whenever
    // another write lands, until it lands or a later write of `what` does.
    virtual void performWrite(QString what, Rewrite rewrite, Task task) = 0;
    // Runs `task` later on the application's main thread, one at a time in the
    // order given; returns at once, also when called on the main thread.
    virtual void performForegroundTask(Task task) = 0;
};

// What a worker's stores are written as (StoreStack::performWrite): what they
// hold, worded for the user, and who writes a failed one again.
struct WrittenAs {
    QString what;
    StoreStack::Rewrite rewrite;

    // The session's changes; the autosave's next save writes all of them again.
    static WrittenAs session() { return {QStringLiteral("the session's latest changes"), StoreStack::Rewrite::byItsOwner}; }
    // The application settings, a single record the store writes again itself.
    static WrittenAs settings() { return {QStringLiteral("the settings"), StoreStack::Rewrite::byTheStore}; }
};

} // namespace kestrow
