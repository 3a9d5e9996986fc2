#pragma once

#include <mutex>
#include <utility>

namespace kestrow {

// A non-owning pointer to a delegate that one thread sets or clears while
// another calls it. A call runs under the slot's lock, so once set(nullptr)
// has returned the old delegate is never called again: its owner clears the
// slot before it goes. A delegate must not wait, inside a call, for the thread
// that sets the slot.
template <typename Delegate>
class DelegateSlot {
public:
    DelegateSlot() = default;
    DelegateSlot(const DelegateSlot&) = delete;
    DelegateSlot& operator=(const DelegateSlot&) = delete;

    void set(Delegate* delegate)
    {
        std::lock_guard lock(mutex_);
        delegate_ = delegate;
    }

    // Runs `call(delegate)` when a delegate is set; false when none is.
    template <typename Call>
    bool call(Call&& call) const
    {
        std::lock_guard lock(mutex_);
        if (!delegate_)
            return false;
        std::forward<Call>(call)(*delegate_);
        return true;
    }

private:
    // Recursive so that a delegate may replace itself from inside a call.
    mutable std::recursive_mutex mutex_;
    Delegate* delegate_ = nullptr; // guarded by mutex_
};

} // namespace kestrow
