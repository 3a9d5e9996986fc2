// The real program, started as its own process on the offscreen platform:
//  - start to the first painted window (the launch screen), to the split view
//    presented (invisible, at the first launch step) and to the split view
//    shown (faded in, about 3 s by design);
//  - its resident memory after following 100 simulated mixers for a minute.
// The moments come from the program's own debug lines (category
// "kestrow.shell"), read from its log as they arrive.
//
// Broadcasts: run it only inside the private test network, for example
//   scripts/in-test-network.sh build-rel/bench/bench_app_start
// KESTROW_APP names the program; by default it is looked for in this build.
// The simulator runs inside this process.
#include "BenchSupport.h"
#include "HardwareSimulator.h"

#include "support/TestNetwork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <set>

namespace {

using namespace kestrow;
using namespace std::chrono_literals;

constexpr int followedMixers = 100;
constexpr auto followFor = 60s;

// The program on the offscreen platform, with a store of its own.
struct Program {
    Program(const QString& dataFolder, quint16 port)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kestrow.shell.debug=true"));
        environment.insert(QStringLiteral("KESTROW_DATA_DIR"), dataFolder);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        clock.start();
        process.start(bench::builtProgram("KESTROW_APP", QStringLiteral("app/kestrow")),
                      {QStringLiteral("--udp-port"), QString::number(port)});
        process.waitForStarted(10000);
    }
    ~Program()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
    }

    // Milliseconds from the start to the line, or nothing within the bound.
    std::optional<double> waitForLine(const QString& line, std::chrono::milliseconds bound)
    {
        QDeadlineTimer deadline(bound);
        while (!log.contains(line)) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return std::nullopt;
            process.waitForReadyRead(10);
            log += QString::fromLocal8Bit(process.readAll());
        }
        return double(clock.nsecsElapsed()) / 1e6;
    }

    QProcess process;
    QElapsedTimer clock;
    QString log;
};

void BM_StartToWindowAndSplitView(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    double paintedTotal = 0, presentedTotal = 0, shownTotal = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        Program program(folder.path(), test::freeUdpPort());
        const auto painted = program.waitForLine(QStringLiteral("Launch screen painted"), 30s);
        const auto presented = program.waitForLine(QStringLiteral("Main view presented"), 30s);
        const auto shown = program.waitForLine(QStringLiteral("Main view shown"), 30s);
        if (!painted || !presented || !shown) {
            state.SkipWithError(qPrintable(QStringLiteral("the program did not start: ") + program.log));
            return;
        }
        state.SetIterationTime(*painted / 1000);
        paintedTotal += *painted;
        presentedTotal += *presented;
        shownTotal += *shown;
    }
    state.counters["first_window_ms"] = benchmark::Counter(paintedTotal, benchmark::Counter::kAvgIterations);
    state.counters["split_view_presented_ms"] = benchmark::Counter(presentedTotal, benchmark::Counter::kAvgIterations);
    state.counters["split_view_shown_ms"] = benchmark::Counter(shownTotal, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_StartToWindowAndSplitView)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

long residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

void BM_ResidentMemoryFollowingMixers(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    for (auto _ : state) {
        QTemporaryDir folder;
        // In this process: one simulator holds more mixers than its command line allows.
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, followedMixers);
        config.port = test::freeUdpPort();
        HardwareSimulator simulator(config);
        if (!simulator.start()) {
            state.SkipWithError(qPrintable(simulator.errorString()));
            return;
        }
        Program program(folder.path(), simulator.port());

        // The program addresses every mixer it has heard of.
        std::set<std::uint16_t> reached;
        QDeadlineTimer deadline(followFor);
        while (!deadline.hasExpired() && program.process.state() == QProcess::Running) {
            program.process.waitForReadyRead(1000);
            program.process.readAll();
            for (const ReceivedPacket& packet : simulator.receivedPackets())
                if (packet.deviceId() >= 0x0101 && packet.deviceId() < 0x0101 + followedMixers)
                    reached.insert(packet.deviceId());
            simulator.clearReceivedPackets();
        }
        const long kilobytes = residentKilobytes(program.process.processId());
        if (kilobytes < 0) {
            state.SkipWithError("the program ended early");
            return;
        }
        state.counters["resident_MB"] = double(kilobytes) / 1024;
        state.counters["mixers_addressed"] = double(reached.size());
    }
}

BENCHMARK(BM_ResidentMemoryFollowingMixers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
