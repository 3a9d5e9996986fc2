#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>

namespace kestrow {

// A first-in first-out store fed from several threads. Every operation takes
// the queue's lock, so each value is dequeued exactly once or cleared.
template <typename T>
class Queue {
public:
    // At most `capacity` values are held; enqueue refuses beyond that.
    explicit Queue(std::size_t capacity = std::numeric_limits<std::size_t>::max())
        : capacity_(capacity) {}

    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    bool enqueue(T value) { return enqueueNumbered(std::move(value)).has_value(); }

    // Every value taken is numbered, from 1, in order; none when refused.
    std::optional<std::uint64_t> enqueueNumbered(T value)
    {
        std::lock_guard lock(mutex_);
        if (values_.size() >= capacity_)
            return std::nullopt;
        values_.push_back(std::move(value));
        return ++taken_;
    }

    // How many values have left, dequeued or cleared: value n has left once this reaches n.
    std::uint64_t leftCount() const
    {
        std::lock_guard lock(mutex_);
        return taken_ - values_.size();
    }

    std::optional<T> dequeue()
    {
        std::lock_guard lock(mutex_);
        if (values_.empty())
            return std::nullopt;
        std::optional<T> front(std::move(values_.front()));
        values_.pop_front();
        return front;
    }

    bool isEmpty() const
    {
        std::lock_guard lock(mutex_);
        return values_.empty();
    }

    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

    std::size_t capacity() const { return capacity_; }

    void clear()
    {
        std::deque<T> discarded;
        {
            std::lock_guard lock(mutex_);
            discarded.swap(values_);
        }
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_; // guards values_ and taken_
    std::deque<T> values_;
    std::uint64_t taken_ = 0;
};

} // namespace kestrow
