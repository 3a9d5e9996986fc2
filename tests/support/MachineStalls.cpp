#include "support/MachineStalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

namespace kestrow::test {

namespace {

// The second number of a thread's schedstat: ns spent waiting in the run queue.
std::optional<std::uint64_t> runQueueWait(int descriptor)
{
    char text[128];
    const ssize_t read = ::pread(descriptor, text, sizeof text - 1, 0);
    if (read <= 0)
        return std::nullopt;
    text[read] = '\0';
    char* after = nullptr;
    std::strtoull(text, &after, 10);
    if (after == text)
        return std::nullopt;
    return std::strtoull(after, nullptr, 10);
}

} // namespace

MachineStalls::MachineStalls() : thread_([this] { watch(); }) {}

MachineStalls::~MachineStalls()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    thread_.join();
    for (const auto& [tid, thread] : threads_)
        ::close(thread.first);
}

void MachineStalls::watch()
{
    look();
    std::unique_lock lock(mutex_);
    while (!stopped_.wait_for(lock, period, [this] { return stopping_; })) {
        lock.unlock();
        const std::chrono::nanoseconds held = look();
        lock.lock();
        if (held.count() > 0)
            held_.emplace_back(Clock::now(), held);
    }
}

std::chrono::nanoseconds MachineStalls::look()
{
    std::set<int> seen;
    std::uint64_t longest = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            const int tid = std::atoi(entry->d_name);
            if (tid <= 0)
                continue;
            seen.insert(tid);
            auto known = threads_.find(tid);
            if (known == threads_.end()) {
                const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
                const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (descriptor < 0)
                    continue;
                const std::optional<std::uint64_t> waited = runQueueWait(descriptor);
                known = threads_.emplace(tid, std::pair(descriptor, waited.value_or(0))).first;
                continue;
            }
            if (const std::optional<std::uint64_t> waited = runQueueWait(known->second.first)) {
                longest = std::max(longest, *waited - std::min(*waited, known->second.second));
                known->second.second = *waited;
            }
        }
        ::closedir(tasks);
    }
    for (auto thread = threads_.begin(); thread != threads_.end();) {
        if (seen.count(thread->first)) {
            ++thread;
            continue;
        }
        ::close(thread->second.first);
        thread = threads_.erase(thread);
    }
    return std::chrono::nanoseconds(longest);
}

std::chrono::milliseconds MachineStalls::between(Clock::time_point from, Clock::time_point to) const
{
    std::lock_guard lock(mutex_);
    std::chrono::nanoseconds held{0};
    for (const auto& [looked, longest] : held_) {
        if (looked > from && looked <= to)
            held += longest;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(held);
}

} // namespace kestrow::test
