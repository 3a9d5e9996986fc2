// Time from a knob intent to its datagram arriving at the simulated mixer,
// through the whole road: the coordinator's coalescer, the packet builder, the
// paced send queue (40 ms ticks), the broadcast socket and the simulator's
// socket, which stamps each datagram as its thread takes it.
//
// Single turn: one finished turn at a time, at a random moment against the
// send queue's tick; the goal is arrival within one tick. Drag: a knob moving
// at 60 events a second; for each event, the time until its value or a newer
// one arrives; the goal is the 200 ms coalescer plus one tick at most.
// Reports the median, the 99th percentile and the maximum in milliseconds.
//
// Broadcasts: run it only inside the private test network, for example
//   scripts/in-test-network.sh build-release/bench/bench_knob_latency
#include "BenchSupport.h"

#include "HardwareSimulator.h"

#include "coordinator/KestrowSystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace kestrow;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int mixerCount = 4;
constexpr std::uint16_t mixerID = 0x0101;   // the simulator's first standard mixer
constexpr int singleTurns = 200;
constexpr int dragEvents = 250;             // about four seconds at 60 events a second; one byte each
constexpr auto dragEventSpacing = 16667us;

// A level that the wire carries as exactly `byte`.
float levelOf(std::uint8_t byte)
{
    return (float(byte) + 0.5f) / 255.0f;
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The program's system on its production periods, its store in a temporary
// folder, against a simulated hub and mixers on a port of their own.
class KnobRoad {
public:
    bool start(QString& error)
    {
        const quint16 port = test::freeUdpPort();
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, mixerCount);
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        simulator = std::make_unique<HardwareSimulator>(config);
        if (!simulator->start()) {
            error = simulator->errorString();
            return false;
        }
        system = std::make_unique<KestrowSystem>(bench::systemSettings(folder.path(), port));
        if (!bench::spinUntil([&] { return system->hasStarted(); }, 30s)) {
            error = QStringLiteral("the system did not start");
            return false;
        }
        coordinator = &system->coordinator();
        if (!bench::spinUntil([&] { return bench::mixersFollowed(*system) == mixerCount; }, 30s)) {
            error = QStringLiteral("the simulated mixers were not all found");
            return false;
        }
        // The start-up traffic (names, maps, firmware requests) drains first.
        bench::spinFor(3s);
        return true;
    }

    ~KnobRoad()
    {
        system.reset();
        if (simulator)
            simulator->stop();
    }

    // When each set-parameter datagram of `parameter` to the mixer arrived,
    // with its value.
    std::vector<std::pair<Clock::time_point, std::uint8_t>> arrivals(std::uint8_t parameter) const
    {
        std::vector<std::pair<Clock::time_point, std::uint8_t>> found;
        for (const ReceivedPacket& packet : simulator->receivedPackets()) {
            if (packet.deviceId() == mixerID && packet.type() == 0x68 && packet.bytes[3] == parameter)
                found.emplace_back(packet.at, packet.bytes[4]);
        }
        return found;
    }

    QTemporaryDir folder;
    std::unique_ptr<HardwareSimulator> simulator;
    std::unique_ptr<KestrowSystem> system;
    Coordinator* coordinator = nullptr;   // the system's
};

// A started road, or none and the benchmark skipped.
std::unique_ptr<KnobRoad> startedRoad(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return nullptr;
    auto road = std::make_unique<KnobRoad>();
    QString error;
    if (road->start(error))
        return road;
    state.SkipWithError(error.toStdString().c_str());
    return nullptr;
}

void BM_KnobSingleTurnToWire(benchmark::State& state)
{
    for (auto _ : state) {
        const std::unique_ptr<KnobRoad> road = startedRoad(state);
        if (!road)
            return;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pause(0, 80'000);   // microseconds: two ticks
        std::vector<double> latencies;
        for (int turn = 0; turn < singleTurns; ++turn) {
            bench::spinFor(std::chrono::microseconds(pause(random)));
            road->simulator->clearReceivedPackets();
            const auto value = std::uint8_t(1 + turn % 250);
            const Clock::time_point turned = Clock::now();
            road->coordinator->channelKnobChanged(
                Mixer::Controls::ChannelKnob(MixerChannel(), levelOf(value)), 0, true, mixerID);
            std::optional<Clock::time_point> arrived;
            bench::spinUntil(
                [&] {
                    for (const auto& [at, carried] : road->arrivals(Mixer::SendablePacket::Parameters::CH1VOL)) {
                        if (carried == value)
                            arrived = at;
                    }
                    return arrived.has_value();
                },
                2s);
            if (!arrived) {
                state.SkipWithError("a turn never arrived");
                return;
            }
            latencies.push_back(milliseconds(*arrived - turned));
        }
        bench::reportLatencies(state, latencies);
    }
}

void BM_KnobDragToWire(benchmark::State& state)
{
    for (auto _ : state) {
        const std::unique_ptr<KnobRoad> road = startedRoad(state);
        if (!road)
            return;
        road->simulator->clearReceivedPackets();
        // Event i carries byte i + 1, so an arrival names the newest event it answers.
        std::vector<Clock::time_point> events;
        Clock::time_point next = Clock::now();
        for (int event = 0; event < dragEvents; ++event) {
            bench::spinUntil([&] { return Clock::now() >= next; }, 1s);
            const bool finished = event == dragEvents - 1;
            events.push_back(Clock::now());
            road->coordinator->channelKnobChanged(
                Mixer::Controls::ChannelKnob(MixerChannel(), levelOf(std::uint8_t(event + 1))), 1, finished, mixerID);
            next += dragEventSpacing;
        }
        const std::uint8_t last = std::uint8_t(dragEvents);
        std::vector<std::pair<Clock::time_point, std::uint8_t>> arrivals;
        bench::spinUntil(
            [&] {
                arrivals = road->arrivals(Mixer::SendablePacket::Parameters::CH2VOL);
                return !arrivals.empty() && arrivals.back().second == last;
            },
            2s);
        std::vector<double> latencies;
        for (int event = 0; event < dragEvents; ++event) {
            const auto answered = std::find_if(arrivals.begin(), arrivals.end(),
                                               [&](const auto& arrival) { return arrival.second >= event + 1; });
            if (answered == arrivals.end()) {
                state.SkipWithError("a drag event was never answered");
                return;
            }
            latencies.push_back(milliseconds(answered->first - events[std::size_t(event)]));
        }
        bench::reportLatencies(state, latencies);
        state.counters["datagrams"] = double(arrivals.size());
    }
}

BENCHMARK(BM_KnobSingleTurnToWire)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_KnobDragToWire)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
