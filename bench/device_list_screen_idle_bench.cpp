// CPU use of the program's shell on screen (offscreen) showing the device list
// while its system follows 32 simulated mixers under slow subscription, with
// nobody touching anything: the shell, its split view and the list over the
// whole system on its production periods. The simulator runs as its own
// process (kestrow-sim), so only the program's CPU time is counted (getrusage
// of this process over the measured wall time, while the benchmark's own
// event loop sleeps). Goal: under 0.25 % of one core.
//
// Broadcasts: run it only inside the private test network, for example
//   scripts/in-test-network.sh build-release/bench/bench_device_list_screen_idle
// KESTROW_SIM names the simulator binary; by default it is looked for beside
// this build's bench folder.
#include "BenchSupport.h"
#include "DeviceListScreenSupport.h"
#include "composition/CompositionRoot.h"
#include "shell/KitDrawings.h"
#include "composition/ProgramScreens.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace kestrow;
using namespace std::chrono_literals;

constexpr int mixerCount = 32;
constexpr auto measured = 60s;

void BM_DeviceListFollowingMixersIdle(benchmark::State& state)
{
    bench::besideSimulatorProcess(state, mixerCount, [&](const QString& folder, quint16 port) {
        CompositionRoot root(*qApp, bench::systemSettings(folder, port), std::make_unique<ProgramScreens>(),
                             ApplicationShell::Options{.drawings = kitDrawings()});
        if (!bench::runUntil([&] { return root.hasShell(); }, 30s)) {
            state.SkipWithError("the program did not start");
            return;
        }
        root.shell().window().resize(1280, 800);
        root.show();
        KestrowSystem& system = root.system();
        // The heartbeat subscribes at its next turn once it knows every mixer's firmware.
        const bool ready = bench::runUntil([&] {
            return bench::rowsListed(root) == mixerCount && bench::mixersFollowed(system) == mixerCount
                && system.coordinator().network()->heartbeatType() == LevelsRequestResponseType::slowSubscription;
        }, 60s);
        if (!ready) {
            state.SkipWithError("the list never showed every mixer subscribed");
            return;
        }
        // The launch animation and the list's fade-ins are over.
        bench::idleFor(5s);

        state.counters["cpu_percent_of_one_core"] = bench::idleCpuPercent(measured);
        state.counters["rows_listed"] = bench::rowsListed(root);
        state.counters["mixers_followed"] = bench::mixersFollowed(system);
    });
}

BENCHMARK(BM_DeviceListFollowingMixersIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return kestrow::bench::runBenchmarks<QApplication>(argc, argv);
}
