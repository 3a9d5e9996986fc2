// The real program against 512 mixers that all turn their master and first
// knob every 100 ms, ended with SIGTERM once every mixer has subscribed and
// the program has followed them for a while: the time from the signal to the
// program's exit, quit save included (goal: under a second). The simulator
// runs in this process; the program is this build's app/kestrow, or the one
// KESTROW_APP names.
//
// Broadcasts: run it only inside the private test network, for example
//   scripts/in-test-network.sh build-release/bench/bench_quit_under_load
#include "BenchSupport.h"
#include "HardwareSimulator.h"
#include "support/MovingMixers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

using namespace kestrow;
using namespace std::chrono_literals;

constexpr int mixerCount = 512;
constexpr auto followed = 20s;

void sigtermToExitUnderLoad(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    const quint16 port = test::freeUdpPort();
    SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, mixerCount);
    config.port = port;
    config.destination = QHostAddress::Broadcast;
    std::vector<std::uint16_t> ids;
    for (const SimulatedMixer& mixer : config.mixers)
        ids.push_back(mixer.id);
    HardwareSimulator simulator(config);
    if (!simulator.start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    std::optional<test::MovingMixers> moving(std::in_place, simulator, ids);

    QTemporaryDir data;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(bench::builtProgram("KESTROW_APP", QStringLiteral("app/kestrow")),
                  {QStringLiteral("--udp-port"), QString::number(port), QStringLiteral("--data-dir"), data.path()});
    const auto allSubscribed = [&] {
        return std::all_of(ids.begin(), ids.end(), [&](std::uint16_t id) { return simulator.subscription(id).has_value(); });
    };
    double exitMs = -1;
    if (!program.waitForStarted(10000)) {
        state.SkipWithError("the program did not start");
    } else if (!bench::runUntil(allSubscribed, 300s)) {
        state.SkipWithError("the mixers never subscribed");
    } else {
        bench::runUntil([] { return false; }, followed);
        for (auto _ : state) {
            QElapsedTimer clock;
            clock.start();
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
            if (program.waitForFinished(60000))
                exitMs = double(clock.nsecsElapsed()) / 1e6;
            else
                state.SkipWithError("no exit within a minute of SIGTERM");
        }
    }
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(10000);
    }
    moving.reset();
    simulator.stop();
    state.counters["sigterm_to_exit_ms"] = exitMs;
    state.counters["exit_code"] = program.exitCode();
}
BENCHMARK(sigtermToExitUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
