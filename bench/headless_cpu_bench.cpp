// CPU use of the headless system while it follows 32 simulated mixers under
// slow subscription, with nobody touching anything: the workspace over a real
// store, the network controller, the coordinator with its connection watch,
// and autosave, all on their production periods. The simulator runs as its
// own process (kestrow-sim), so only the system's CPU time is counted
// (getrusage of this process over the measured wall time), and while it
// measures the benchmark's own event loop sleeps.
//
// Broadcasts: run it only inside the private test network, for example
//   scripts/in-test-network.sh build-release/bench/bench_headless_cpu
// KESTROW_SIM names the simulator binary; by default it is looked for beside
// this build's bench folder.
#include "BenchSupport.h"

#include "coordinator/KestrowSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace kestrow;
using namespace std::chrono_literals;

constexpr int mixerCount = 32;
constexpr auto measured = 60s;

void BM_HeadlessSystemFollowingMixersIdle(benchmark::State& state)
{
    bench::besideSimulatorProcess(state, mixerCount, [&](const QString& folder, quint16 port) {
        KestrowSystem system(bench::systemSettings(folder, port));
        if (!bench::runUntil([&] { return system.hasStarted() && bench::mixersFollowed(system) == mixerCount; }, 30s)) {
            state.SkipWithError("the simulated mixers were not all found");
            return;
        }
        // Every mixer has told its firmware: the restarted heartbeat subscribes.
        system.coordinator().network()->startHeartbeat();
        if (system.coordinator().network()->heartbeatType() != LevelsRequestResponseType::slowSubscription) {
            state.SkipWithError("the heartbeat did not subscribe");
            return;
        }
        bench::idleFor(2s);

        state.counters["cpu_percent_of_one_core"] = bench::idleCpuPercent(measured);
        state.counters["mixers_followed"] = bench::mixersFollowed(system);
        state.counters["autosaving"] = system.autoSave().shouldAutoSave() ? 1 : 0;
    });
}

BENCHMARK(BM_HeadlessSystemFollowingMixersIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
