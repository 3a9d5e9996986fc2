// A full-size firmware image to four simulated mixers that each miss 1 % of
// the packets, over real broadcasts (run it inside scripts/in-test-network.sh).
// Reports the install's time over its pacing limit (the start pause plus one
// pass for every packet sent, resends included) and the resends per packet
// lost by at least one mixer.
#include "BenchSupport.h"
#include "HardwareSimulator.h"

#include "coordinator/KestrowSystem.h"
#include "network/firmware/FirmwareTransferEngine.h"
#include "support/FirmwareTestLink.h"
#include "support/TestNetwork.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace kestrow;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t fullSize = 639742;
constexpr int mixerCount = 4;

// The argument is the pass period in microseconds; the send queue ticks at
// three quarters of it, as 30 ms does to 40 ms.
void BM_FirmwareInstallUnderLoss(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    const std::chrono::microseconds pass(state.range(0));
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(pass * 3 / 4);
    const FirmwareTransferPeriods periods{.pass = pass, .startPause = 100ms, .stopFollowUp = 100ms};

    for (auto _ : state) {
        const quint16 port = test::freeUdpPort();
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, mixerCount, Firmware{5, 10});
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        config.firmware.inbound.drop = 0.01;
        config.firmware.repeatRequestsAfter = std::chrono::duration_cast<std::chrono::milliseconds>(50 * pass);
        HardwareSimulator simulator(config);
        if (!simulator.start()) {
            state.SkipWithError("the simulator did not start");
            return;
        }
        std::vector<Mixer> mixers;
        for (const SimulatedMixer& simulated : config.mixers)
            mixers.emplace_back(simulated.name, MixerType::KestrowMixer, simulated.id);

        // The program's system, on the install link a screen asks it for.
        QTemporaryDir folder;
        SystemSettings settings = bench::systemSettings(folder.path(), port);
        // Room for a whole image queued at once.
        settings.firmwareInstall = {.tick = tick, .periods = periods, .capacity = 20000};
        KestrowSystem system(std::move(settings));
        if (!test::waitFor([&] { return system.hasStarted() && system.network().isSocketOpen(); })) {
            state.SkipWithError("the link did not open");
            return;
        }
        FirmwareTransferEngine& engine = system.firmwareInstall().engine();
        test::EngineRecorder recorder(engine);

        const auto began = Clock::now();
        engine.startFirmwareInstall(test::patternImage(fullSize), Firmware{5, 24}, mixers);
        const bool ended = test::waitFor([&] { return !recorder.summaries().empty(); }, 30min);
        const auto took = Clock::now() - began;
        if (!ended || recorder.summaries().front().mixers.succeeded.size() != mixerCount) {
            state.SkipWithError("the install did not succeed on every mixer");
            return;
        }

        const FirmwareTransferEngine::Counts counts = engine.counts();
        const SimulatedFirmwareStatistics figures = simulator.firmwareStatistics();
        const auto limit = periods.startPause + static_cast<std::int64_t>(counts.dataPackets + counts.resends) * pass;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        state.counters["time_over_limit"] = std::chrono::duration<double>(took) / limit;
        state.counters["resends_per_lost"] =
            figures.packetsLost ? double(counts.resends) / double(figures.packetsLost) : 0.0;
        state.counters["lost"] = double(figures.packetsLost);
        state.counters["resends"] = double(counts.resends);
        state.counters["idle_passes"] = double(counts.idlePasses);
    }
}

BENCHMARK(BM_FirmwareInstallUnderLoss)->Arg(4000)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
