// The device list on screen (offscreen) over the program's system and the
// simulator: 128 mixers in 16 groups, every mixer moving a knob every 100 ms,
// so that every level report carries a change. Two figures:
// - the GUI thread's share of one core while the list follows that traffic
//   for 5 s (goal: under 5 %);
// - the time from a rename reaching the system (merged into the session) to
//   its row repainted, median and p99 over 40 renames of rows on screen
//   (goal: p99 under 50 ms).
#include "BenchSupport.h"
#include "HardwareSimulator.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/MixerTable.h"

#include <QApplication>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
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

// Counts the repaints of a widget.
class PaintCounter final : public QObject {
public:
    std::atomic<int> paints{0};
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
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
    PaintCounter painted;
    rig.screen->mixerTable()->viewport()->installEventFilter(&painted);

    std::atomic<std::uint16_t> awaited{0};
    QString awaitedName;
    std::atomic<Clock::rep> arrived{0};
    WorkspaceController& workspace = rig.system->workspace();
    QObject::connect(&rig.system->coordinator(), &KestrowAppDelegate::mixerDataChanged, &rig.system->coordinator(),
                     [&](MixerUpdated change) {
                         if (change.id != awaited || arrived != 0)
                             return;
                         const Mixer* mixer = workspace.sessionSnapshot()->mixer(change.id);
                         if (mixer && mixer->name == awaitedName)
                             arrived = Clock::now().time_since_epoch().count();
                     },
                     Qt::DirectConnection);

    std::vector<double> latencies;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i, ++round) {
            const QPersistentModelIndex& row = rows[std::size_t(round) % rows.size()];
            const auto id = std::uint16_t(row.data(DeviceListItemModel::mixerIdRole).toUInt());
            awaitedName = QStringLiteral("Take %1").arg(round);
            arrived = 0;
            awaited = id;
            rig.simulator->updateMixer(id, [&](SimulatedMixer& mixer) { mixer.name = awaitedName; });
            if (!bench::spinUntil([&] { return row.data().toString() == awaitedName; }, std::chrono::seconds(10))) {
                state.SkipWithError("a rename never reached the list");
                return;
            }
            const int paintsBefore = painted.paints;
            bench::spinUntil([&] { return painted.paints > paintsBefore; }, std::chrono::seconds(2));
            const auto repainted = Clock::now().time_since_epoch().count();
            if (arrived != 0)
                latencies.push_back(double(repainted - arrived) * 1e3 * Clock::period::num / Clock::period::den);
        }
    }
    if (latencies.empty()) {
        state.SkipWithError("no rename was seen arriving");
        return;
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
