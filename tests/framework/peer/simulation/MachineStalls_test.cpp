// What the simulations take for the machine's holding them: the time a
// thread of the test's process that has just woken waits, ready to run, for
// a processor, beyond what the process's own threads ran meanwhile; never a
// busy thread's wait for its next turn.
#include "support/MachineStalls.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// On one processor for a second: threads of the test that always want
// to run, threads of it that work a millisecond and sleep one (a woken thread
// that has worked longer than its share waits, as one that has just woken for
// a frame or a timer does on a busy machine), and other processes that always
// want to run. Only the test's threads there are watched: the rest of the
// process, its watching thread among them, may wait on a busy machine.
constexpr std::chrono::milliseconds loaded{1000};

enum class Counted {
    aQuarterOrMore,
    aQuarterOrLess,
    whateverOthersRan,   // at most the time the test's threads did not run
};

struct StallCase {
    const char* what;
    int busyThreads;
    int wakingThreads;
    int busyProcesses;
    Counted held;
};

void PrintTo(const StallCase& stall, std::ostream* out)
{
    *out << stall.what;
}

std::chrono::nanoseconds ranSoFar(std::vector<std::thread>& threads)
{
    std::chrono::nanoseconds ran{0};
    for (std::thread& thread : threads) {
        clockid_t clock;
        timespec now{};
        if (pthread_getcpuclockid(thread.native_handle(), &clock) == 0 && clock_gettime(clock, &now) == 0)
            ran += std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
    return ran;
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
    for (int n = 0; n < stall.busyProcesses; ++n)
        startBusyProcess();
    const int count = stall.busyThreads + stall.wakingThreads;
    std::vector<int> ids(static_cast<std::size_t>(count));
    std::latch started(count);
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (int n = 0; n < count; ++n) {
        threads.emplace_back([&, n, waking = n >= stall.busyThreads] {
            pinToIt();
            ids[static_cast<std::size_t>(n)] = ::gettid();
            started.count_down();
            while (running) {
                if (!waking)
                    continue;
                const auto worked = MachineStalls::Clock::now() + 1ms;
                while (MachineStalls::Clock::now() < worked) {
                }
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    started.wait();
    const MachineStalls stalls(std::set<int>(ids.begin(), ids.end()));
    const auto from = MachineStalls::Clock::now();
    const std::chrono::nanoseconds ranBefore = ranSoFar(threads);
    std::this_thread::sleep_for(loaded);
    const std::chrono::nanoseconds ran = ranSoFar(threads) - ranBefore;
    const auto stopped = MachineStalls::Clock::now();
    running = false;
    for (std::thread& thread : threads)
        thread.join();
    stopBusyProcesses();
    std::this_thread::sleep_for(2 * MachineStalls::period);
    const auto to = MachineStalls::Clock::now();
    const std::chrono::milliseconds held = stalls.between(from, to);
    // While its threads ran, the machine did not hold them (a margin for the
    // kernel's counts, which lag by a tick, and the looks' edges).
    EXPECT_LE(held, std::chrono::duration_cast<std::chrono::milliseconds>(stopped - from - ran) + 100ms);
    // A bound is lengthened by what the machine held, and at most doubled.
    EXPECT_GE(stalls.lengthening(from, from + 1h, to), held);
    switch (stall.held) {
    case Counted::aQuarterOrMore:
        EXPECT_GE(held, loaded / 4);
        EXPECT_EQ(stalls.lengthening(from, from + 100ms, to), 100ms);
        break;
    case Counted::aQuarterOrLess:
        EXPECT_LE(held, loaded / 4);
        break;
    case Counted::whateverOthersRan:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MachineStalls, OneProcessor,
    ::testing::Values(
        StallCase{"other programs' busy loops hold a thread that wakes", 0, 1, 6, Counted::aQuarterOrMore},
        StallCase{"the process's own busy threads are its own", 3, 0, 0, Counted::aQuarterOrLess},
        StallCase{"its own busy threads keep its waking thread waiting", 3, 1, 0, Counted::whateverOthersRan},
        StallCase{"its busy thread waits for its turn beside other programs", 1, 0, 6, Counted::aQuarterOrLess}));

} // namespace
} // namespace kestrow::test
