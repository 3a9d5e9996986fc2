// Pacing of the send scheduler under load: producers on other threads enqueue
// all the time, every core is kept busy, and the kernel timestamps each
// datagram as it arrives on loopback, so the receiver's own
// scheduling does not blur the figures. Reports the median and the minimum
// spacing between consecutive datagrams.
#include "BenchSupport.h"

#include "network/NetworkRequirement.h"
#include "network/NetworkScheduler.h"
#include "support/StampedUdpReceiver.h"

#include <QCoreApplication>
#include <QUdpSocket>


#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace kestrow;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int datagramsToMeasure = 150;

// The argument is the number of threads that keep the cores busy.
void BM_SchedulerPacingUnderLoad(benchmark::State& state)
{
    const int busyThreads = int(state.range(0));
    std::vector<double> gapsMs;
    for (auto _ : state) {
        test::StampedUdpReceiver receiver;
        if (!receiver.isBound()) {
            state.SkipWithError("cannot bind the receiver");
            return;
        }
        std::atomic<int> arrived{0};
        std::atomic<bool> done{false};
        std::vector<double> arrivalsMs; // written by the receiving thread until it is joined
        std::thread receiving([&] {
            while (arrived < datagramsToMeasure && !done) {
                if (auto datagram = receiver.receive(100ms)) {
                    arrivalsMs.push_back(std::chrono::duration<double, std::milli>(datagram->arrival).count());
                    ++arrived;
                }
            }
        });

        QUdpSocket sender;
        sender.bind(QHostAddress::LocalHost, 0);
        NetworkScheduler scheduler(&sender, NetworkRequirement::packetSpacing, QHostAddress(QHostAddress::LocalHost), receiver.port());
        scheduler.start();

        std::vector<std::thread> load;
        for (int p = 0; p < 4; ++p) {
            load.emplace_back([&] { // about 40 packets a second in all, more than the 25 that leave
                while (!done) {
                    scheduler.enqueueNumbered(Packet(48, 0x68));
                    std::this_thread::sleep_for(100ms);
                }
            });
        }
        for (int b = 0; b < busyThreads; ++b) {
            load.emplace_back([&] {
                volatile double sink = 0;
                while (!done)
                    for (int i = 0; i < 10000; ++i)
                        sink = sink + std::sqrt(double(i));
            });
        }

        const auto deadline = Clock::now() + 30s;
        while (arrived < datagramsToMeasure && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        done = true;
        for (auto& thread : load)
            thread.join();
        scheduler.stop();
        receiving.join();

        for (std::size_t i = 1; i < arrivalsMs.size(); ++i)
            gapsMs.push_back(arrivalsMs[i] - arrivalsMs[i - 1]);
    }
    if (gapsMs.empty()) {
        state.SkipWithError("no datagrams arrived");
        return;
    }
    std::sort(gapsMs.begin(), gapsMs.end());
    state.counters["datagrams"] = double(gapsMs.size() + 1);
    state.counters["median_ms"] = gapsMs[gapsMs.size() / 2];
    state.counters["min_ms"] = gapsMs.front();
    state.counters["p99_ms"] = gapsMs[std::min(gapsMs.size() - 1, gapsMs.size() * 99 / 100)];
    state.counters["max_ms"] = gapsMs.back();
}

const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
BENCHMARK(BM_SchedulerPacingUnderLoad)->Arg(0)->Arg(cores)->Arg(2 * cores)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
