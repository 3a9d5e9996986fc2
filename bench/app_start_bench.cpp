// The real program, started as its own process on the offscreen platform:
//  - start to the first painted window (the launch screen), to the split view
//    presented (invisible, at the first launch step) and to the split view
//    shown (faded in, about 3 s by design);
//  - its resident memory after following 100 simulated mixers for a minute.
// The moments come from the program's own debug lines (category
// "com.Kestrow.Quenvar.shell"), read from its log as they arrive.
//
// Broadcasts: run it only inside the private test network, for example
//   scripts/in-test-network.sh build-rel/bench/bench_app_start
// KESTROW_APP and KESTROW_SIM name the binaries; by default they are looked for
// in this build.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <set>

namespace {

using namespace std::chrono_literals;

constexpr int followedMixers = 100;
constexpr auto followFor = 60s;

QString binary(const char* variable, const QString& inBuild)
{
    const QString configured = qEnvironmentVariable(variable);
    return configured.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../") + inBuild
                                : configured;
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::AnyIPv4, 0) ? probe.localPort() : 0;
}

bool insideTestNetwork(benchmark::State& state)
{
    if (QNetworkInterface::interfaceFromName(QStringLiteral("kestrow0")).isValid())
        return true;
    state.SkipWithError("broadcasts only inside scripts/in-test-network.sh");
    return false;
}

// The program on the offscreen platform, with a store of its own.
struct Program {
    Program(const QString& dataFolder, quint16 port)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.Kestrow.Quenvar.shell.debug=true"));
        environment.insert(QStringLiteral("KESTROW_DATA_DIR"), dataFolder);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        clock.start();
        process.start(binary("KESTROW_APP", QStringLiteral("app/kestrow")),
                      {QStringLiteral("--udp-port"), QString::number(port)});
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
    if (!insideTestNetwork(state))
        return;
    for (auto _ : state) {
        QTemporaryDir folder;
        Program program(folder.path(), freeUdpPort());
        const auto painted = program.waitForLine(QStringLiteral("Launch screen painted"), 30s);
        const auto presented = program.waitForLine(QStringLiteral("Main view presented"), 30s);
        const auto shown = program.waitForLine(QStringLiteral("Main view shown"), 30s);
        if (!painted || !presented || !shown) {
            state.SkipWithError(qPrintable(QStringLiteral("the program did not start: ") + program.log));
            return;
        }
        state.SetIterationTime(*painted / 1000);
        state.counters["first_window_ms"] = benchmark::Counter(*painted, benchmark::Counter::kAvgIterations);
        state.counters["split_view_presented_ms"] =
            benchmark::Counter(*presented, benchmark::Counter::kAvgIterations);
        state.counters["split_view_shown_ms"] = benchmark::Counter(*shown, benchmark::Counter::kAvgIterations);
    }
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
    if (!insideTestNetwork(state))
        return;
    for (auto _ : state) {
        QTemporaryDir folder;
        const quint16 port = freeUdpPort();
        QProcess simulator;
        simulator.setProcessChannelMode(QProcess::MergedChannels);
        simulator.start(binary("KESTROW_SIM", QStringLiteral("tools/simulator/kestrow-sim")),
                        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--mixers"),
                         QString::number(followedMixers), QStringLiteral("--verbose")});
        if (!simulator.waitForStarted(10000)) {
            state.SkipWithError("cannot start kestrow-sim (set KESTROW_SIM)");
            return;
        }
        Program program(folder.path(), port);

        // The program addresses every mixer it has heard of; the simulator says which.
        static const QRegularExpression addressed(QStringLiteral("received type 0x[0-9A-F]+ for 0x(01[0-9A-F]{2})"));
        std::set<QString> reached;
        QString pending;
        QDeadlineTimer deadline(followFor);
        while (!deadline.hasExpired() && program.process.state() == QProcess::Running) {
            simulator.waitForReadyRead(100);
            pending += QString::fromLocal8Bit(simulator.readAll());
            const qsizetype lastLine = pending.lastIndexOf(QLatin1Char('\n'));
            if (lastLine < 0)
                continue;
            for (const QRegularExpressionMatch& match : addressed.globalMatch(pending.left(lastLine)))
                reached.insert(match.captured(1));
            pending.remove(0, lastLine + 1);
            program.process.readAll();
        }
        const long kilobytes = residentKilobytes(program.process.processId());
        simulator.terminate();
        simulator.waitForFinished(5000);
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
