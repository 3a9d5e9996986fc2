#pragma once

// What every benchmark program shares: its main(), the check that broadcasts
// stay inside the private test network, the program's system and the
// programs of this build, and waiting on the event loop.
#include "coordinator/KestrowSystem.h"
#include "support/TestNetwork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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
inline void reportLatencies(benchmark::State& state, std::vector<double> latenciesMs, const std::string& prefix = {})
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

inline void spinFor(std::chrono::steady_clock::duration duration)
{
    const auto until = std::chrono::steady_clock::now() + duration;
    spinUntil([&] { return std::chrono::steady_clock::now() >= until; },
              std::chrono::ceil<std::chrono::milliseconds>(duration) + std::chrono::seconds(10));
}

} // namespace kestrow::bench
