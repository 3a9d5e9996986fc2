/*
 * Samples the kernel's scheduling counters for the process's threads about ten times a second, on
 * a thread of its own, and works out from them how long the process was ready but not run. watch()
 * calls look(), which takes the increases from sample(), adds a Look to the list and spreads long
 * waits back over earlier ones; between() and lengthening() answer from that list, so time after
 * the last finished look is not in an answer yet. Counters and open files belong to the watching
 * thread and need no lock, while mutex_ guards the looks and the stop flag.
 */
#include "support/MachineStalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace kestrow::test {

namespace {

// A file of /proc read afresh.
std::optional<std::string> readFromStart(int descriptor)
{
    char text[8192];
    // Reading at offset 0 gets the current text each time from a descriptor that stays open; a
    // plain read() would go on from where the last one ended.
    const ssize_t read = ::pread(descriptor, text, sizeof text, 0);
    if (read <= 0)
        return std::nullopt;
    return std::string(text, static_cast<std::size_t>(read));
}

// The number after `field` in a thread's status.
std::optional<std::uint64_t> statusField(const std::string& status, const char* field)
{
    const std::size_t at = status.find(field);
    if (at == std::string::npos)
        return std::nullopt;
    const char* begin = status.c_str() + at + std::strlen(field);
    char* end = nullptr;
    const std::uint64_t value = std::strtoull(begin, &end, 10);
    if (end == begin)
        return std::nullopt;
    return value;
}

void closeFiles(int schedstat, int status)
{
    for (const int descriptor : {schedstat, status}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

std::uint64_t increase(std::uint64_t now, std::uint64_t before)
{
    // Keeps the unsigned subtraction from wrapping when a counter reads lower than before: 8 after
    // 5 gives 3, 5 after 8 gives 0.
    return now - std::min(now, before);
}

} // namespace

std::optional<MachineStalls::Counts> MachineStalls::countsOf(int schedstat, int status)
{
    // Its schedstat: ns spent running, then ns spent waiting for a processor.
    const std::optional<std::string> times = readFromStart(schedstat);
    if (!times)
        return std::nullopt;
    Counts counts;
    char* afterRan = nullptr;
    counts.ran = std::strtoull(times->c_str(), &afterRan, 10);
    char* afterWaited = nullptr;
    counts.waited = std::strtoull(afterRan, &afterWaited, 10);
    // strtoull leaves its end pointer where it began when it finds no digits, so this catches
    // either number missing.
    if (afterRan == times->c_str() || afterWaited == afterRan)
        return std::nullopt;
    if (const std::optional<std::string> text = readFromStart(status)) {
        // The newline ties the name to the start of a line; without it the first name would also
        // match inside "nonvoluntary_ctxt_switches:".
        const auto slept = statusField(*text, "\nvoluntary_ctxt_switches:");
        const auto preempted = statusField(*text, "\nnonvoluntary_ctxt_switches:");
        if (slept && preempted)
            counts.switches = std::pair(*slept, *preempted);
    }
    return counts;
}

std::chrono::nanoseconds MachineStalls::Look::held() const
{
    // A wait of 60 ms in a look where the threads ran 20 ms counts as 40 ms held; a wait of 10 ms
    // against 30 ms run counts as 0.
    return std::max(std::chrono::nanoseconds(0), longest - ran);
}

MachineStalls::MachineStalls(std::optional<std::set<int>> threads)
    : watched_(std::move(threads)), thread_([this] { watch(); })
{
}

MachineStalls::~MachineStalls()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // Joined before the files are closed, since the watching thread uses threads_ without a lock.
    thread_.join();
    for (const auto& [tid, thread] : threads_)
        closeFiles(thread.schedstat, thread.status);
}

void MachineStalls::watch()
{
    // This first look knows no threads yet, so it only opens their files and notes starting
    // counts; what they did earlier is never charged.
    Clock::time_point since = look(Clock::now());
    std::unique_lock lock(mutex_);
    // The predicate is checked before each wait, so a stop set while the lock was released for
    // look(), which takes it itself, is not missed.
    while (!stopped_.wait_for(lock, period, [this] { return stopping_; })) {
        lock.unlock();
        since = look(since);
        lock.lock();
    }
}

MachineStalls::Sample MachineStalls::sample()
{
    Sample sample;
    std::set<int> seen;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            const int tid = std::atoi(entry->d_name);
            // The entries "." and ".." become 0 and are skipped here.
            if (tid <= 0 || (watched_ && !watched_->count(tid)))
                continue;
            seen.insert(tid);
            auto known = threads_.find(tid);
            if (known == threads_.end()) {
                const std::string folder = "/proc/self/task/" + std::to_string(tid);
                Thread thread;
                thread.schedstat = ::open((folder + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
                thread.status = ::open((folder + "/status").c_str(), O_RDONLY | O_CLOEXEC);
                // A new thread adds nothing to this sample, as there is no earlier count to
                // compare with. One that has already ended gives no counts and is not kept.
                if (const std::optional<Counts> counts = countsOf(thread.schedstat, thread.status)) {
                    thread.last = *counts;
                    threads_.emplace(tid, thread);
                } else {
                    closeFiles(thread.schedstat, thread.status);
                }
                continue;
            }
            Thread& thread = known->second;
            const std::optional<Counts> counts = countsOf(thread.schedstat, thread.status);
            if (!counts)
                continue;
            sample.ran += std::chrono::nanoseconds(increase(counts->ran, thread.last.ran));
            const std::uint64_t waited = increase(counts->waited, thread.last.waited);
            // The kernel counts a thread's switches of each kind, not the waits
            // that follow each: the wait is shared out as they are. A thread
            // that switched none since waits after its last switch.
            if (counts->switches && thread.last.switches) {
                // With 3 sleeps and 1 preemption since the last look the share is 0.75, so of 8 ms
                // waited, 6 ms count as waiting after waking.
                const std::uint64_t slept = increase(counts->switches->first, thread.last.switches->first);
                const std::uint64_t preempted = increase(counts->switches->second, thread.last.switches->second);
                if (slept + preempted > 0)
                    thread.wokeShare = static_cast<double>(slept) / static_cast<double>(slept + preempted);
            }
            if (waited > 0)
                sample.waits.emplace_back(static_cast<std::int64_t>(static_cast<double>(waited) * thread.wokeShare));
            thread.last = *counts;
        }
        ::closedir(tasks);
    }
    // Drops threads that are gone, so that descriptors do not pile up and a reused thread id
    // starts from fresh counts.
    for (auto thread = threads_.begin(); thread != threads_.end();) {
        if (seen.count(thread->first)) {
            ++thread;
            continue;
        }
        closeFiles(thread->second.schedstat, thread->second.status);
        thread = threads_.erase(thread);
    }
    return sample;
}

MachineStalls::Clock::time_point MachineStalls::look(Clock::time_point since)
{
    const Sample seen = sample();
    // Taken after the sample and returned as the start of the next look, so the looks follow each
    // other without gaps.
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    looks_.push_back(Look{since, now, seen.ran, std::chrono::nanoseconds(0)});
    // The kernel adds a wait once the thread runs, so one seen now may have
    // begun looks ago: it fills this look, and the rest goes to those before.
    for (std::chrono::nanoseconds left : seen.waits) {
        // With looks of 100 ms, a wait of 250 ms fills this look and the one before it and puts 50
        // ms in the third. The maximum is kept, not the sum, because the waits of different
        // threads overlap.
        for (auto earlier = looks_.rbegin(); earlier != looks_.rend() && left.count() > 0; ++earlier) {
            const std::chrono::nanoseconds part = std::min(left, earlier->to - earlier->from);
            earlier->longest = std::max(earlier->longest, part);
            left -= part;
        }
    }
    return now;
}

std::chrono::milliseconds MachineStalls::between(Clock::time_point from, Clock::time_point to) const
{
    std::lock_guard lock(mutex_);
    double held = 0;   // s
    for (const Look& look : looks_) {
        const Clock::duration span = look.to - look.from;
        // Zero or negative when the look lies outside the span. A look of 100 ms that held 40 ms
        // and has 25 ms inside adds 10 ms, as if the hold were spread evenly.
        const Clock::duration inside = std::min(to, look.to) - std::max(from, look.from);
        if (span.count() > 0 && inside.count() > 0)
            held += std::chrono::duration<double>(look.held()).count() * static_cast<double>(inside.count())
                    / static_cast<double>(span.count());
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(held));
}

std::chrono::milliseconds MachineStalls::lengthening(Clock::time_point from, Clock::time_point by,
                                                     Clock::time_point to) const
{
    // For a bound 200 ms after its start, 300 ms held lengthens it by 200 ms; a bound that lies
    // before its start gets 0.
    const auto bound = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(by - from));
    return std::min(between(from, to), bound);
}

} // namespace kestrow::test
