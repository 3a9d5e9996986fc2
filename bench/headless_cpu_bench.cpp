// CPU use of the headless system while it follows 32 simulated mixers under
// slow subscription, with nobody touching anything: the workspace over a real
// store, the network controller, the coordinator with its connection watch,
// and autosave, all on their production periods. The simulator runs as its
// own process (kestrow-sim), so only the system's CPU time is counted
// (getrusage of this process over the measured wall time).
//
// Broadcasts: run it only inside the private test network, for example
//   scripts/in-test-network.sh build-release/bench/bench_headless_cpu
// KESTROW_SIM names the simulator binary; by default it is looked for beside
// this build's bench folder.
#include "BenchSupport.h"

#include "coordinator/KestrowSystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace kestrow;
using namespace std::chrono_literals;

constexpr int mixerCount = 32;
constexpr auto measured = 60s;

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_HeadlessSystemFollowingMixersIdle(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    for (auto _ : state) {
        QTemporaryDir folder;
        const quint16 port = test::freeUdpPort();
        QProcess simulator;
        simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        simulator.start(bench::builtProgram("KESTROW_SIM", QStringLiteral("tools/simulator/kestrow-sim")),
                        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--mixers"),
                         QString::number(mixerCount)});
        if (!simulator.waitForStarted(10000)) {
            state.SkipWithError("cannot start kestrow-sim (set KESTROW_SIM)");
            return;
        }

        auto system = std::make_unique<KestrowSystem>(bench::systemSettings(folder.path(), port));
        if (!bench::runUntil([&] { return bench::mixersFollowed(*system) == mixerCount; }, 30s)) {
            state.SkipWithError("the simulated mixers were not all found");
            return;
        }
        // Every mixer has told its firmware: the restarted heartbeat subscribes.
        system->coordinator().network()->startHeartbeat();
        if (system->coordinator().network()->heartbeatType() != LevelsRequestResponseType::slowSubscription) {
            state.SkipWithError("the heartbeat did not subscribe");
            return;
        }
        bench::runUntil([] { return false; }, 2s);

        const double cpuBefore = cpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        bench::runUntil([] { return false; }, measured);
        const double cpu = cpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();

        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["mixers_followed"] = bench::mixersFollowed(*system);
        state.counters["autosaving"] = system->autoSave().shouldAutoSave() ? 1 : 0;

        system.reset();
        simulator.terminate();
        simulator.waitForFinished(5000);
    }
}

BENCHMARK(BM_HeadlessSystemFollowingMixersIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
