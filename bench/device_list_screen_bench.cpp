// The device list on screen (offscreen) over the program's system and the
// simulator: 128 mixers in 16 groups, every mixer moving a knob every 100 ms,
// so that every level report carries a change. Two figures:
// - the GUI thread's share of one core while the list follows that traffic
//   for 5 s (goal: under 5 %);
// - the time from a rename reaching the coordinator from the network's intake
//   (a record handed over from another thread, as the decoder does) to its
//   row repainted, median and p99 over 40 renames of rows on screen (goal:
//   p99 under 50 ms).
#include "BenchSupport.h"
#include "HardwareSimulator.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/MixerTable.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <time.h>

namespace {

using namespace kestrow;
using Clock = std::chrono::steady_clock;

constexpr int mixerCount = 128;
constexpr int groupCount = 16;

double guiThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Keeps when a widget was repainted.
class PaintClock final : public QObject {
public:
    std::vector<Clock::time_point> paints;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints.push_back(Clock::now());
        return false;
    }
    // The first repaint at or after `moment`, if any yet.
    std::optional<Clock::time_point> firstFrom(Clock::time_point moment) const
    {
        const auto found = std::lower_bound(paints.begin(), paints.end(), moment);
        return found == paints.end() ? std::nullopt : std::optional(*found);
    }
};

// The system, the simulator, the list on screen and a thread that keeps the
// mixers' levels moving.
class Rig {
public:
    explicit Rig(quint16 port)
    {
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, mixerCount);
        for (std::size_t n = 0; n < config.mixers.size(); ++n)
            config.mixers[n].group = std::uint8_t(n % groupCount);
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        simulator = std::make_unique<HardwareSimulator>(config);
        started = simulator->start();
        system = std::make_unique<KestrowSystem>(bench::systemSettings(folder.path(), port));
        screen = std::make_unique<DeviceListScreen>(system->coordinator(), DeviceListOptions{});
        screen->resize(1024, 768);
        screen->show();
        for (const SimulatedMixer& mixer : config.mixers)
            ids.push_back(mixer.id);
        mover = std::thread([this] {
            int round = 0;
            while (!stopping) {
                ++round;
                for (const std::uint16_t id : ids) {
                    simulator->updateMixer(id, [round](SimulatedMixer& mixer) {
                        mixer.mix.knobs[0].volume = std::uint8_t(round * 7 % 256);
                    });
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }

    ~Rig()
    {
        stopping = true;
        mover.join();
        screen.reset();
        system.reset();
        simulator->stop();
    }

    bool allShown() const
    {
        int rows = 0;
        const DeviceListItemModel& items = *screen->itemModel();
        for (int s = 0; s < items.rowCount(); ++s)
            rows += items.rowCount(items.index(s, 0));
        return rows == mixerCount && bench::mixersFollowed(*system) == mixerCount;
    }

    QTemporaryDir folder;
    std::unique_ptr<HardwareSimulator> simulator;
    std::unique_ptr<KestrowSystem> system;
    std::unique_ptr<DeviceListScreen> screen;
    std::vector<std::uint16_t> ids;
    std::atomic<bool> stopping{false};
    std::thread mover;
    bool started = false;
};

// A rig with every mixer on screen; none, and the benchmark skipped, when that cannot be.
std::unique_ptr<Rig> readyRig(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return nullptr;
    auto rig = std::make_unique<Rig>(test::freeUdpPort());
    if (!rig->started || !bench::spinUntil([&] { return rig->allShown(); }, std::chrono::seconds(60))) {
        state.SkipWithError("the list never showed every mixer");
        return nullptr;
    }
    return rig;
}

void guiThreadShare(benchmark::State& state)
{
    const std::unique_ptr<Rig> rig = readyRig(state);
    if (!rig)
        return;
    double share = 0;
    for (auto _ : state) {
        const double cpuBefore = guiThreadCpuSeconds();
        const auto wallBefore = Clock::now();
        bench::runUntil([] { return false; }, std::chrono::seconds(5));
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        share = (guiThreadCpuSeconds() - cpuBefore) / wall;
    }
    state.counters["gui_thread_share_percent"] = share * 100;
}
BENCHMARK(guiThreadShare)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void renameToRepaint(benchmark::State& state)
{
    const std::unique_ptr<Rig> ready = readyRig(state);
    if (!ready)
        return;
    Rig& rig = *ready;
    // The rows of the first section are on screen.
    const DeviceListItemModel& items = *rig.screen->itemModel();
    const QModelIndex first = items.index(0, 0);
    std::vector<QPersistentModelIndex> rows;
    for (int r = 0; r < items.rowCount(first); ++r)
        rows.emplace_back(items.index(r, 0, first));
    PaintClock painted;
    rig.screen->mixerTable()->viewport()->installEventFilter(&painted);
    Clock::time_point changed{};
    QObject::connect(&items, &QAbstractItemModel::dataChanged, [&] { changed = Clock::now(); });

    std::vector<double> latencies;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i, ++round) {
            const QPersistentModelIndex& row = rows[std::size_t(round) % rows.size()];
            const auto id = std::uint16_t(row.data(DeviceListItemModel::mixerIdRole).toUInt());
            Mixer renamed = *rig.system->workspace().sessionSnapshot()->mixer(id);
            renamed.name = QStringLiteral("Take %1").arg(round);
            // Handed in as the decoder hands a record over, from a thread of its own.
            const auto arrived = Clock::now();
            std::thread([&] { rig.system->coordinator().receivedMixerData(renamed); }).join();
            if (!bench::spinUntil([&] { return row.data().toString() == renamed.name; }, std::chrono::seconds(10))) {
                state.SkipWithError("a rename never reached the list");
                return;
            }
            // The first repaint after the row changed, whenever the event loop got to it.
            if (!bench::spinUntil([&] { return painted.firstFrom(changed).has_value(); }, std::chrono::seconds(10))) {
                state.SkipWithError("a renamed row was never repainted");
                return;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(*painted.firstFrom(changed) - arrived).count());
        }
    }
    bench::reportLatencies(state, latencies);
}
BENCHMARK(renameToRepaint)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return kestrow::bench::runBenchmarks<QApplication>(argc, argv);
}
