#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace kestrow::test {

// What happened, in order, as short texts ("mixer 300", "stopped"). Any thread
// may add while another reads.
class EventLog {
public:
    void add(std::string event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t count(const std::string& event) const
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event));
    }
    bool contains(const std::string& event) const { return count(event) > 0; }
    bool empty() const
    {
        std::lock_guard lock(mutex_);
        return events_.empty();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;   // guarded by mutex_
};

} // namespace kestrow::test
