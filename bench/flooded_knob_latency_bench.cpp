// Time from a knob turn handed to the send queue to its datagram arriving at
// the simulated mixer under a flood, the goal being one 40 ms tick:
// - forged answers: knob maps of that mixer naming sixteen submixes nobody
//   holds, and levels answers from ever new device ids. The requests they make
//   wait in the send queue's follow-up lane.
// - junk: datagrams no decoder takes, sent to the link's socket as fast as two
//   threads can, for as long as the turns take. The link reads a bounded number
//   a wake-up, so its send ticks still run.
// Reports the median, the 99th percentile and the maximum in milliseconds, and
// the follow-up requests the simulator heard meanwhile (the flood's own
// traffic) and those that arrived between a turn's queueing and its arrival.
//
// Broadcasts: run it only inside the private test network, for example
//   scripts/in-test-network.sh build-rel/bench/bench_flooded_knob_latency
#include "BenchSupport.h"

#include "HardwareSimulator.h"

#include "network/NetworkController.h"
#include "support/InMemorySessionSource.h"
#include "support/JunkFlood.h"
#include "support/MergingModelDelegate.h"

#include <QTimer>
#include <QUdpSocket>

#include <memory>
#include <random>

namespace {

using namespace kestrow;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t mixerID = 0x0101;   // the simulator's first standard mixer
constexpr int turns = 200;

QByteArray datagram(std::uint16_t deviceID, std::uint8_t type, std::size_t length)
{
    QByteArray bytes(qsizetype(length), '\0');
    bytes[0] = char(deviceID >> 8);
    bytes[1] = char(deviceID & 0xFF);
    bytes[2] = char(type);
    return bytes;
}

// A knob map whose sixteen knobs all play submixes, hashes from `firstHash` on.
QByteArray knobMapOfUnknownSubmixes(std::uint16_t firstHash)
{
    QByteArray map = datagram(mixerID, 0x75, 65);
    for (int knob = 0; knob < 16; ++knob) {
        const auto hash = std::uint16_t(firstHash + knob);
        map[4 + knob] = char(0xFE);
        map[20 + 2 * knob] = char(hash >> 8);
        map[21 + 2 * knob] = char(hash & 0xFF);
    }
    return map;
}

bool isFollowUp(const ReceivedPacket& packet)
{
    const bool firmwareRequest = packet.type() == 0x68 && packet.bytes[3] == 0x2C && packet.bytes[4] == 0x2E;
    return firmwareRequest || (packet.type() == 0x70 && packet.bytes.back() != 0x00);
}

// Forged answers from this thread's event loop, 200 a second.
class ForgedAnswers {
public:
    explicit ForgedAnswers(quint16 port)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, port] {
            for (int i = 0; i < 2; ++i) {
                forger_.writeDatagram(knobMapOfUnknownSubmixes(nextHash_), QHostAddress::Broadcast, port);
                forger_.writeDatagram(datagram(nextID_++, 0x73, 65), QHostAddress::Broadcast, port);
                nextHash_ = std::uint16_t(nextHash_ + 16);
            }
        });
        timer_.start(20ms);
    }

private:
    QUdpSocket forger_;
    QTimer timer_;
    std::uint16_t nextHash_ = 0x4000;
    std::uint16_t nextID_ = 0x2000;
};

// Junk to the link's socket from two threads, for as long as the turns take.
class JunkAtLineRate : public test::JunkFlood {
public:
    explicit JunkAtLineRate(quint16 port) : JunkFlood(port, 2, 100'000'000) {}
};

template <typename Flood>
void knobTurnToWireUnder(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    for (auto _ : state) {
        const quint16 port = test::freeUdpPort();
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 4);
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        HardwareSimulator simulator(config);
        if (!simulator.start()) {
            state.SkipWithError(simulator.errorString().toStdString().c_str());
            return;
        }
        test::InMemorySessionSource source;
        test::MergingModelDelegate model(&source);
        NetworkController::Settings settings;
        settings.address = QHostAddress::Broadcast;
        settings.port = port;
        NetworkController controller(source, settings);
        controller.hardwareFilter().setDelegate(&model);
        if (!bench::spinUntil([&] { return source.session().mixer(mixerID) != nullptr; }, 30s)) {
            state.SkipWithError("the simulated mixer was not found");
            return;
        }
        bench::spinFor(3s);

        auto flood = std::make_unique<Flood>(port);
        bench::spinFor(1s);

        std::mt19937 random(7);
        std::uniform_int_distribution<int> pause(0, 80'000);   // microseconds: two ticks
        std::vector<double> latencies;
        std::size_t followUpsAhead = 0;   // heard after a turn was queued, before it arrived
        simulator.clearReceivedPackets();
        for (int turn = 0; turn < turns; ++turn) {
            bench::spinFor(std::chrono::microseconds(pause(random)));
            const auto mark = std::ptrdiff_t(simulator.receivedPackets().size());
            const auto value = std::uint8_t(1 + turn % 250);
            const Clock::time_point turned = Clock::now();
            controller.hardwareScheduler().send(Mixer::SendablePacket::Parameters::CH1VOL, value, mixerID, 1);
            const auto isTurn = [&](const ReceivedPacket& packet) {
                return packet.deviceId() == mixerID && packet.type() == 0x68 && packet.bytes[3] == 0x00
                    && packet.bytes[4] == value;
            };
            std::vector<ReceivedPacket> heard;
            bench::spinUntil(
                [&] {
                    heard = simulator.receivedPackets();
                    return std::any_of(heard.begin() + mark, heard.end(), isTurn);
                },
                5s);
            const auto arrived = std::find_if(heard.begin() + mark, heard.end(), isTurn);
            if (arrived == heard.end()) {
                state.SkipWithError("a turn never arrived");
                return;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(arrived->at - turned).count());
            followUpsAhead += std::size_t(std::count_if(heard.begin() + mark, arrived, isFollowUp));
        }
        const auto heard = simulator.receivedPackets();
        flood.reset();
        bench::reportLatencies(state, latencies);
        state.counters["followups_heard"] = double(std::count_if(heard.begin(), heard.end(), isFollowUp));
        state.counters["followups_ahead"] = double(followUpsAhead);
        controller.hardwareFilter().setDelegate(nullptr);
    }
}

} // namespace

void BM_KnobTurnToWireUnderForgedAnswers(benchmark::State& state)
{
    knobTurnToWireUnder<ForgedAnswers>(state);
}

void BM_KnobTurnToWireUnderJunkAtLineRate(benchmark::State& state)
{
    knobTurnToWireUnder<JunkAtLineRate>(state);
}

BENCHMARK(BM_KnobTurnToWireUnderForgedAnswers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KnobTurnToWireUnderJunkAtLineRate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
