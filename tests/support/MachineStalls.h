#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace kestrow::test {

// How long the machine held this process, which no bound charges to the
// program. A program mostly waits for timers and frames; a machine too busy
// to run it makes a thread that has just woken wait, ready, for a processor,
// as the kernel counts for each thread. What the program takes itself is
// never the machine's: a thread taken off a processor while it runs waits
// for its next turn as part of its own busy work, and while the process's
// own threads run, the others may wait on them.
class MachineStalls {
public:
    using Clock = std::chrono::steady_clock;

    // Watching from now until destroyed the process's threads, or only
    // `threads` (kernel thread ids).
    explicit MachineStalls(std::optional<std::set<int>> threads = std::nullopt);
    ~MachineStalls();

    MachineStalls(const MachineStalls&) = delete;
    MachineStalls& operator=(const MachineStalls&) = delete;

    // The time between the two that the machine held this process: in each
    // look, the longest a thread waited after waking, less what the process's
    // threads ran, added up over the part of each look between the two. Never
    // more than the time between them less what the process ran.
    std::chrono::milliseconds between(Clock::time_point from, Clock::time_point to) const;

    // How much later than `by` a bound that stems from `from` ends, for what
    // the machine held this process from `from` to `to`: at most the bound's
    // own length, so a bound is at most doubled.
    std::chrono::milliseconds lengthening(Clock::time_point from, Clock::time_point by, Clock::time_point to) const;

    static constexpr std::chrono::milliseconds period{100};

private:
    // What one look saw since the one before it.
    struct Look {
        Clock::time_point from;
        Clock::time_point to;
        std::chrono::nanoseconds ran{0};       // by all the process's threads
        std::chrono::nanoseconds longest{0};   // a thread's wait for a processor after waking
        std::chrono::nanoseconds held() const;
    };
    // What the kernel counts for a thread.
    struct Counts {
        std::uint64_t ran = 0;      // ns running
        std::uint64_t waited = 0;   // ns ready, waiting for a processor
        // The times it gave up its processor to sleep, and was taken off it.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> switches;
    };
    // A thread's files, and its counts at the last look.
    struct Thread {
        int schedstat = -1;
        int status = -1;
        Counts last;
        double wokeShare = 1;   // of its switches in the last look it switched, those it slept
    };
    // What the process's threads did since the last look.
    struct Sample {
        std::chrono::nanoseconds ran{0};
        std::vector<std::chrono::nanoseconds> waits;   // after waking, one a thread
    };

    static std::optional<Counts> countsOf(int schedstat, int status);
    Sample sample();
    void watch();
    // Records what happened since `since`, and returns when it looked.
    Clock::time_point look(Clock::time_point since);

    const std::optional<std::set<int>> watched_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;      // guarded by mutex_
    std::vector<Look> looks_;    // oldest first; guarded by mutex_
    std::map<int, Thread> threads_;   // the watching thread's own
    std::thread thread_;
};

} // namespace kestrow::test
