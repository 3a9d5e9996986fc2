#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <optional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kestrow::test {

// How long the machine held this process: the time its threads were ready
// to run and waited for a processor, as the kernel counts it for each
// thread. A program that is slow spends that time running, or waits on
// something of its own; a busy machine makes it wait in the run queue. A
// bound the program promises is lengthened by the latter, not charged to it.
class MachineStalls {
public:
    using Clock = std::chrono::steady_clock;

    // Watching from now until destroyed.
    MachineStalls();
    ~MachineStalls();

    MachineStalls(const MachineStalls&) = delete;
    MachineStalls& operator=(const MachineStalls&) = delete;

    // The time between the two that the thread held longest in each look
    // waited for a processor, added up over the looks: at most as long as
    // the time between them.
    std::chrono::milliseconds between(Clock::time_point from, Clock::time_point to) const;

    static constexpr std::chrono::milliseconds period{100};

private:
    void watch();
    // The longest wait of one thread since the last look.
    std::chrono::nanoseconds look();

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;                                            // guarded by mutex_
    std::vector<std::pair<Clock::time_point, std::chrono::nanoseconds>> held_;   // look, held; guarded by mutex_
    // The watching thread's own: each thread's descriptor and its wait so far.
    std::map<int, std::pair<int, std::uint64_t>> threads_;
    std::thread thread_;
};

} // namespace kestrow::test
