#pragma once

#include <chrono>
#include <functional>

class QObject;

namespace kestrow {

// Runs `work` on the thread of `context`: at once when called there, else
// queued. Dropped if the context is destroyed first.
void runOn(QObject* context, std::function<void()> work);

// Runs `work` on the thread of `context` once `delay` has passed. The waiting
// timer is a child of the context, so it goes away with the context.
void runAfter(QObject* context, std::chrono::milliseconds delay, std::function<void()> work);

} // namespace kestrow
