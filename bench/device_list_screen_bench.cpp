// The program's shell on screen (offscreen) over the program's system and the
// simulator, as a user runs it: the device list in the primary column; in the
// second case the hub screen pushed over it and a mixer's control surface open
// in the detail column. The mixers sit in 8 groups and every one turns its
// master and its first knob every 100 ms, so that every level report the
// program subscribed to carries a change. Three figures:
// - the GUI thread's share of one core while the shell follows that traffic
//   for 5 s, at 64, 128, 256, 512 and 1024 mixers (goal: under 5 % at 128,
//   growing no faster than the mixers);
// - the program's resident memory at the start and the end of that measure,
//   and over a run of two and a half minutes at 512 and 1024 mixers (goal: flat);
// - the time from a rename reaching the coordinator from the network's intake
//   (a record handed over from another thread, as the decoder does) to its
//   row repainted, median and p99 over 40 renames of rows on screen, at 128
//   mixers (goal: p99 under 50 ms) and at 1024 (every change handled within a
//   second).
#include "BenchSupport.h"
#include "DeviceListScreenSupport.h"
#include "HardwareSimulator.h"
#include "support/MovingMixers.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/MixerTable.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "composition/CompositionRoot.h"
#include "shell/KitDrawings.h"
#include "shell/NavigationController.h"
#include "shell/PrimaryNavigationController.h"
#include "composition/ProgramScreens.h"
#include "shell/SecondaryNavigationController.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <time.h>
#include <unistd.h>

namespace {

using namespace kestrow;
using Clock = std::chrono::steady_clock;

constexpr int groupCount = 8;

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

// The simulator, the program's system and shell, and a thread that keeps the
// mixers' levels moving.
class Rig {
public:
    Rig(quint16 port, int mixers) : mixerCount(mixers)
    {
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, mixerCount);
        for (std::size_t n = 0; n < config.mixers.size(); ++n)
            config.mixers[n].group = std::uint8_t(n % groupCount);
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        simulator = std::make_unique<HardwareSimulator>(config);
        started = simulator->start();
        root = std::make_unique<CompositionRoot>(*qApp, bench::systemSettings(folder.path(), port),
                                                 std::make_unique<ProgramScreens>(),
                                                 ApplicationShell::Options{.drawings = kitDrawings()});
        started = started && bench::runUntil([&] { return root->hasShell(); }, std::chrono::seconds(30));
        if (!started)
            return;
        root->shell().window().resize(1280, 800);
        root->show();
        for (const SimulatedMixer& mixer : config.mixers)
            ids.push_back(mixer.id);
        moving.emplace(*simulator, ids);
    }

    ~Rig()
    {
        moving.reset();
        root.reset();
        simulator->stop();
    }

    KestrowSystem& system() { return root->system(); }

    // The device list at the bottom of the primary column, once shown.
    DeviceListScreen* list() const { return bench::deviceListScreen(*root); }

    // Every mixer reports its changes on its own, as the program asked it to.
    bool allSubscribed() const
    {
        return std::all_of(ids.begin(), ids.end(), [&](std::uint16_t id) { return simulator->subscription(id).has_value(); });
    }

    bool allShown() const
    {
        return bench::rowsListed(*root) == mixerCount && bench::mixersFollowed(root->system()) == mixerCount;
    }

    // Opens the first mixer's surface in the detail column and pushes the hub
    // screen over the list.
    bool openHubAndSurface()
    {
        DeviceListScreen* screen = list();
        screen->rowSelectionChanged(IndexPath{0, 0});
        screen->hubSettingsButtonTapped();
        DeviceSplitView* split = root->shell().splitView();
        return bench::spinUntil([&] {
            return split->primaryNavigationController()->findChild<HubSettingsScreen*>()
                && split->secondaryNavigationController()->findChild<ControlSurfaceScreen*>();
        }, std::chrono::seconds(10));
    }

    const int mixerCount;
    QTemporaryDir folder;
    std::unique_ptr<HardwareSimulator> simulator;
    std::unique_ptr<CompositionRoot> root;
    std::vector<std::uint16_t> ids;
    std::optional<test::MovingMixers> moving;
    bool started = false;
};

// A rig with every mixer in the list; none, and the benchmark skipped, when that cannot be.
std::unique_ptr<Rig> readyRig(benchmark::State& state, int mixers)
{
    if (!bench::insideTestNetwork(state))
        return nullptr;
    auto rig = std::make_unique<Rig>(test::freeUdpPort(), mixers);
    // A full rig takes its time: every mixer is asked for its versions one datagram at a time.
    if (!rig->started || !bench::spinUntil([&] { return rig->allShown(); }, std::chrono::seconds(300))) {
        state.SkipWithError("the list never showed every mixer");
        return nullptr;
    }
    return rig;
}

// The process's resident memory in MiB.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.size() < 2 ? 0 : pages[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Datagrams the kernel dropped for a full receive buffer in this network
// namespace, the simulator's and the program's sockets together.
double udpReceiveBufferDrops()
{
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    if (!snmp.open(QIODevice::ReadOnly))
        return 0;
    QList<QByteArray> names;
    for (const QByteArray& line : snmp.readAll().split('\n')) {
        if (!line.startsWith("Udp: "))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        const qsizetype at = names.indexOf("RcvbufErrors");
        return at > 0 && at < fields.size() ? fields[at].toDouble() : 0;
    }
    return 0;
}

void measureGuiThreadShare(benchmark::State& state, bool hubAndSurface,
                           std::chrono::seconds measured = std::chrono::seconds(5))
{
    const std::unique_ptr<Rig> rig = readyRig(state, int(state.range(0)));
    if (!rig)
        return;
    if (hubAndSurface && !rig->openHubAndSurface()) {
        state.SkipWithError("the hub screen or the surface never opened");
        return;
    }
    // Every mixer subscribed and moving before the measure: the program
    // subscribes at its heartbeat's next turn after it knows every firmware.
    if (!bench::spinUntil([&] { return rig->allSubscribed(); }, std::chrono::seconds(60))) {
        state.SkipWithError("the mixers never subscribed");
        return;
    }
    bench::runUntil([] { return false; }, std::chrono::seconds(2));
    // The load: the mixer reports the coordinator announces, counted where it announces them.
    std::atomic<int> reports{0};
    Coordinator& coordinator = rig->system().coordinator();
    const QMetaObject::Connection counting = QObject::connect(
        &coordinator, &Coordinator::mixerDataChanged, &coordinator, [&] { ++reports; }, Qt::DirectConnection);
    double share = 0;
    double reportsPerSecond = 0;
    const double residentBefore = residentMiB();
    const double dropsBefore = udpReceiveBufferDrops();
    for (auto _ : state) {
        const double cpuBefore = guiThreadCpuSeconds();
        const auto wallBefore = Clock::now();
        reports = 0;
        bench::runUntil([] { return false; }, measured);
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        share = (guiThreadCpuSeconds() - cpuBefore) / wall;
        reportsPerSecond = reports / wall;
    }
    QObject::disconnect(counting);
    state.counters["gui_thread_share_percent"] = share * 100;
    state.counters["mixer_reports_per_second"] = reportsPerSecond;
    state.counters["receive_buffer_drops"] = udpReceiveBufferDrops() - dropsBefore;
    state.counters["resident_mib_at_start"] = residentBefore;
    state.counters["resident_mib_at_end"] = residentMiB();
}

void deviceListGuiThreadShare(benchmark::State& state)
{
    measureGuiThreadShare(state, false);
}
BENCHMARK(deviceListGuiThreadShare)
    ->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void hubAndSurfaceGuiThreadShare(benchmark::State& state)
{
    measureGuiThreadShare(state, true);
}
BENCHMARK(hubAndSurfaceGuiThreadShare)
    ->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void deviceListOverMinutes(benchmark::State& state)
{
    measureGuiThreadShare(state, false, std::chrono::seconds(150));
}
BENCHMARK(deviceListOverMinutes)->Arg(512)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void renameToRepaint(benchmark::State& state)
{
    const std::unique_ptr<Rig> ready = readyRig(state, int(state.range(0)));
    if (!ready)
        return;
    Rig& rig = *ready;
    DeviceListScreen& screen = *rig.list();
    // The rows of the first section that are on screen.
    const DeviceListItemModel& items = *screen.itemModel();
    const QModelIndex first = items.index(0, 0);
    const QRect shown = screen.mixerTable()->viewport()->rect();
    std::vector<QPersistentModelIndex> rows;
    for (int r = 0; r < items.rowCount(first); ++r) {
        const QModelIndex row = items.index(r, 0, first);
        if (screen.mixerTable()->visualRect(row).intersects(shown))
            rows.emplace_back(row);
    }
    if (rows.empty()) {
        state.SkipWithError("no row of the list is on screen");
        return;
    }
    PaintClock painted;
    screen.mixerTable()->viewport()->installEventFilter(&painted);
    Clock::time_point changed{};
    QObject::connect(&items, &QAbstractItemModel::dataChanged, [&] { changed = Clock::now(); });

    std::vector<double> latencies;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i, ++round) {
            const QPersistentModelIndex& row = rows[std::size_t(round) % rows.size()];
            const auto id = std::uint16_t(row.data(DeviceListItemModel::mixerIdRole).toUInt());
            Mixer renamed = *rig.system().workspace().sessionSnapshot()->mixer(id);
            renamed.name = QStringLiteral("Take %1").arg(round);
            // Handed in as the decoder hands a record over, from a thread of its own.
            const auto arrived = Clock::now();
            std::thread([&] { rig.system().coordinator().receivedMixerData(renamed); }).join();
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
BENCHMARK(renameToRepaint)->Arg(128)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return kestrow::bench::runBenchmarks<QApplication>(argc, argv);
}
