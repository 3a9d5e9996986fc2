// What the simulations take for the machine's holding them: the time the
// threads of the test's process waited, ready to run, for a processor.
#include "support/MachineStalls.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// Three threads that always want to run, on one processor: each waits for
// it two thirds of the time, whatever else the machine does.
TEST(MachineStalls, ThreadsWaitingForAProcessorAreCountedAsHeld)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &allowed))
        ++processor;
    const MachineStalls stalls;
    const auto from = MachineStalls::Clock::now();
    std::atomic<bool> running{true};
    std::vector<std::thread> busy;
    for (int n = 0; n < 3; ++n) {
        busy.emplace_back([&] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(processor, &one);
            sched_setaffinity(0, sizeof one, &one);
            while (running) {
            }
        });
    }
    std::this_thread::sleep_for(1s);
    running = false;
    for (std::thread& thread : busy)
        thread.join();
    std::this_thread::sleep_for(2 * MachineStalls::period);
    const auto to = MachineStalls::Clock::now();
    const std::chrono::milliseconds held = stalls.between(from, to);
    EXPECT_GE(held, 300ms);
    EXPECT_LE(held, std::chrono::duration_cast<std::chrono::milliseconds>(to - from));
}

} // namespace
} // namespace kestrow::test
