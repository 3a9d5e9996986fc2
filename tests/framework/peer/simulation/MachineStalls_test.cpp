// What the simulations take for the machine's holding them: the time a
// thread of the test's process that has just woken waits, ready to run, for
// a processor, beyond what the process's own threads ran meanwhile.
#include "support/MachineStalls.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// On one processor for a second: threads of this process that always want
// to run, threads of it that work a millisecond and sleep one (a woken
// thread that has worked longer than its share waits, as one that has just
// woken for a frame or a timer does on a busy machine), and other processes
// that always want to run.
struct StallCase {
    const char* what;
    int busyThreads;
    int wakingThreads;
    int busyProcesses;
    bool machineHolds;   // at least a quarter of the second, else at most a quarter
};

void PrintTo(const StallCase& stall, std::ostream* out)
{
    *out << stall.what;
}

class OneProcessor : public ::testing::TestWithParam<StallCase> {
protected:
    void SetUp() override
    {
        cpu_set_t allowed;
        ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        while (!CPU_ISSET(processor_, &allowed))
            ++processor_;
    }

    void TearDown() override { stopBusyProcesses(); }

    void pinToIt() const
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor_, &one);
        sched_setaffinity(0, sizeof one, &one);
    }

    // Another program, busy on the processor until the test ends, or the
    // test's process.
    void startBusyProcess()
    {
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(0);
            pinToIt();
            volatile unsigned spins = 0;
            for (;;)
                spins = spins + 1;
        }
        children_.push_back(child);
    }

    void stopBusyProcesses()
    {
        for (const pid_t child : children_) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        children_.clear();
    }

    int processor_ = 0;
    std::vector<pid_t> children_;
};

TEST_P(OneProcessor, OnlyOthersKeepingAWokenThreadWaitingCountAsHeld)
{
    const StallCase& stall = GetParam();
    const MachineStalls stalls;
    for (int n = 0; n < stall.busyProcesses; ++n)
        startBusyProcess();
    const auto from = MachineStalls::Clock::now();
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (int n = 0; n < stall.busyThreads; ++n) {
        threads.emplace_back([&] {
            pinToIt();
            while (running) {
            }
        });
    }
    for (int n = 0; n < stall.wakingThreads; ++n) {
        threads.emplace_back([&] {
            pinToIt();
            while (running) {
                const auto worked = MachineStalls::Clock::now() + 1ms;
                while (MachineStalls::Clock::now() < worked) {
                }
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    std::this_thread::sleep_for(1s);
    running = false;
    for (std::thread& thread : threads)
        thread.join();
    stopBusyProcesses();
    std::this_thread::sleep_for(2 * MachineStalls::period);
    const auto to = MachineStalls::Clock::now();
    const std::chrono::milliseconds held = stalls.between(from, to);
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
    EXPECT_LE(held, passed);
    // A bound is lengthened by what the machine held, and at most doubled.
    EXPECT_GE(stalls.lengthening(from, from + 1h, to), held);
    if (stall.machineHolds) {
        EXPECT_GE(held, 250ms);
        EXPECT_EQ(stalls.lengthening(from, from + 100ms, to), 100ms);
    } else {
        EXPECT_LE(held, 250ms);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MachineStalls, OneProcessor,
    ::testing::Values(StallCase{"other programs' busy loops hold a thread that wakes", 0, 1, 6, true},
                      StallCase{"the process's own busy threads are its own", 3, 0, 0, false},
                      StallCase{"its own busy threads keep its waking thread waiting", 3, 1, 0, false},
                      StallCase{"its busy thread waits for its turn beside other programs", 1, 0, 6, false}));

} // namespace
} // namespace kestrow::test
