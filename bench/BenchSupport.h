#pragma once

// What every benchmark program shares: its main(), the check that broadcasts
// stay inside the private test network, the program's system and the
// programs of this build, and waiting on the event loop.
#include "coordinator/KestrowSystem.h"
#include "support/TestNetwork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace kestrow::bench {

// The body of every benchmark's main(): an application object (timers, Qt
// SQL and sockets need one; painting a QGuiApplication), then the registered
// benchmarks.
template <typename Application = QCoreApplication>
int runBenchmarks(int argc, char** argv)
{
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The latency figures every latency benchmark reports, in milliseconds; a
// benchmark that measures two clocks names the second's with `prefix`.
// Returns the median.
inline double reportLatencies(benchmark::State& state, std::vector<double> latenciesMs, const std::string& prefix = {})
{
    std::sort(latenciesMs.begin(), latenciesMs.end());
    const auto at = [&](double fraction) {
        const auto index = std::size_t(std::ceil(fraction * double(latenciesMs.size()))) - 1;
        return latenciesMs[std::min(index, latenciesMs.size() - 1)];
    };
    state.counters[prefix + "median_ms"] = at(0.5);
    state.counters[prefix + "p99_ms"] = at(0.99);
    state.counters[prefix + "max_ms"] = latenciesMs.back();
    state.counters[prefix + "samples"] = double(latenciesMs.size());
    return at(0.5);
}

// False, and the benchmark skipped, outside scripts/in-test-network.sh.
inline bool insideTestNetwork(benchmark::State& state)
{
    if (test::insideTestNetwork())
        return true;
    state.SkipWithError("broadcasts only inside scripts/in-test-network.sh");
    return false;
}

// A program of this build, `pathInBuild` from the build's top folder, unless
// the environment variable `variable` names another.
inline QString builtProgram(const char* variable, const QString& pathInBuild)
{
    const QString configured = qEnvironmentVariable(variable);
    return configured.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../") + pathInBuild
                                : configured;
}

// The program's system on its production periods, its store in `folder`,
// broadcasting on `port`.
inline SystemSettings systemSettings(const QString& folder, quint16 port)
{
    SystemSettings settings;
    settings.dataFolder = folder;
    settings.userDefaultsFile = folder + QStringLiteral("/defaults.ini");
    settings.link.address = QHostAddress::Broadcast;
    settings.link.port = port;
    return settings;
}

// The mixers the system follows: connected, their firmware known.
inline int mixersFollowed(const KestrowSystem& system)
{
    const Session session = system.workspace().session();
    return int(std::count_if(session.mixers.begin(), session.mixers.end(), [](const Mixer& mixer) {
        return mixer.connection() == HardwareConnection::connected && mixer.firmware;
    }));
}

// Runs the event loop until `condition` holds or `bound` has passed; looks
// every `poll` and sleeps in between.
template <typename Condition>
bool spinUntil(Condition condition, std::chrono::milliseconds bound,
               std::chrono::microseconds poll = std::chrono::microseconds(200))
{
    QDeadlineTimer deadline(bound);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(static_cast<unsigned long>(poll.count()));
    }
    return true;
}

// Runs the event loop, sleeping between events, and looks at `condition`
// every 100 ms until it holds or `bound` has passed: for measuring idle CPU.
template <typename Condition>
bool runUntil(Condition condition, std::chrono::milliseconds bound)
{
    QDeadlineTimer deadline(bound);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || deadline.hasExpired())
            loop.quit();
    });
    check.start(std::chrono::milliseconds(100));
    if (!condition())
        loop.exec();
    return condition();
}

// Runs the event loop for `duration` with no timer of its own but the one
// that ends it: for measuring idle CPU without adding wake-ups.
inline void idleFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The CPU time this process has used, user and system, in seconds.
inline double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The share of one core this process uses while its event loop idles for
// `duration`, in percent.
inline double idleCpuPercent(std::chrono::milliseconds duration)
{
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    idleFor(duration);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return 100.0 * cpu / wall;
}

// The simulator program (KESTROW_SIM, else the one of this build) with
// `mixers` mixers on a free port, as its own process, so that its CPU time is
// not this process's; ended when this goes.
class SimulatorProcess {
public:
    explicit SimulatorProcess(int mixers) : port(test::freeUdpPort())
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(builtProgram("KESTROW_SIM", QStringLiteral("tools/simulator/kestrow-sim")),
                       {QStringLiteral("--port"), QString::number(port), QStringLiteral("--mixers"),
                        QString::number(mixers)});
        started = process_.waitForStarted(10000);
    }
    ~SimulatorProcess()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    const quint16 port;
    bool started = false;

private:
    QProcess process_;
};

// Each iteration: `follow(dataFolder, port)` beside a simulator process of
// `mixers` mixers on `port`, with a fresh data folder; skipped outside the
// test network or when the simulator does not start.
template <typename Follow>
void besideSimulatorProcess(benchmark::State& state, int mixers, Follow follow)
{
    if (!insideTestNetwork(state))
        return;
    for (auto _ : state) {
        QTemporaryDir folder;
        const SimulatorProcess simulator(mixers);
        if (!simulator.started) {
            state.SkipWithError("cannot start kestrow-sim (set KESTROW_SIM)");
            return;
        }
        follow(folder.path(), simulator.port);
    }
}

inline void spinFor(std::chrono::steady_clock::duration duration)
{
    const auto until = std::chrono::steady_clock::now() + duration;
    spinUntil([&] { return std::chrono::steady_clock::now() >= until; },
              std::chrono::ceil<std::chrono::milliseconds>(duration) + std::chrono::seconds(10));
}

} // namespace kestrow::bench
