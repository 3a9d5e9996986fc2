// The real program against a rig whose mixers all move, asked to end with
// SIGTERM: it ends, and its quit's save holds the last change it heard.
#include "HardwareSimulator.h"
#include "model/LevelConversion.h"
#include "support/MovingMixers.h"
#include "support/TestNetwork.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <csignal>
#include <thread>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr int mixerCount = 512;
// Those that keep moving once the rig calms down: few enough for a decoder
// built with sanitizers to keep up with.
constexpr int stillMoving = 16;
// A change the autosave shows once the decoder has caught up, then the last one.
constexpr std::uint16_t caughtUp = 0x0101 + stillMoving;
constexpr std::uint8_t caughtUpMaster = 0x21;
constexpr std::uint16_t lastChanged = caughtUp + 1;
constexpr std::uint8_t lastMaster = 0x42;

// A rig whose mixers all turn their master and first knob every 100 ms.
struct MovingRig {
    explicit MovingRig(quint16 port) : setup(config(port)), simulator(setup)
    {
        for (const SimulatedMixer& mixer : setup.mixers)
            ids.push_back(mixer.id);
        started = simulator.start();
        if (started)
            moving.emplace(simulator, ids);
    }

    static SimulatorConfig config(quint16 port)
    {
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, mixerCount);
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        return config;
    }

    void setMaster(std::uint16_t id, std::uint8_t master)
    {
        simulator.updateMixer(id, [master](SimulatedMixer& mixer) { mixer.mix.master = master; });
    }

    int subscribed() const
    {
        return int(std::count_if(ids.begin(), ids.end(), [&](std::uint16_t id) { return simulator.subscription(id).has_value(); }));
    }

    const SimulatorConfig setup;
    HardwareSimulator simulator;
    std::vector<std::uint16_t> ids;
    bool started = false;
    std::optional<MovingMixers> moving;
};

// The master volume of a mixer in the store, read beside the program.
std::optional<float> storedMaster(const QString& folder, std::uint16_t id)
{
    std::optional<float> master;
    const QString connection = QStringLiteral("quit-under-load");
    {
        QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        store.setDatabaseName(folder + QStringLiteral("/KestrowModel.sqlite"));
        store.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (store.open()) {
            QSqlQuery query(store);
            query.prepare(QStringLiteral("SELECT masterVolume FROM MixMO WHERE mixer = ?"));
            query.addBindValue(QString::number(id));
            if (query.exec() && query.next())
                master = query.value(0).toFloat();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return master;
}

TEST(QuitUnderLoad, SigtermEndsTheProgramAndItsSaveHoldsTheLastChange)
{
    if (!insideTestNetwork())
        GTEST_SKIP() << "broadcasts only inside scripts/in-test-network.sh";
    const quint16 port = freeUdpPort();
    MovingRig rig(port);
    ASSERT_TRUE(rig.started) << rig.simulator.errorString().toStdString();

    QTemporaryDir data;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.setStandardErrorFile(data.filePath(QStringLiteral("log")));
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../app/kestrow"),
                  {QStringLiteral("--udp-port"), QString::number(port), QStringLiteral("--data-dir"),
                   data.filePath(QStringLiteral("store"))});
    ASSERT_TRUE(program.waitForStarted(10000));
    qint64 quitMs = -1;
    // Whichever step fails, the program's own account of it is printed.
    const auto printLog = qScopeGuard([&] {
        if (!::testing::Test::HasFailure() && !qEnvironmentVariableIsSet("KESTROW_PRINT_LOG"))
            return;
        if (program.state() != QProcess::NotRunning) {
            // Where each of its threads stands, where a debugger is at hand.
            const QString debugger = QStandardPaths::findExecutable(QStringLiteral("gdb"));
            if (!debugger.isEmpty())
                QProcess::execute(debugger, {QStringLiteral("-batch"), QStringLiteral("-p"),
                                             QString::number(program.processId()), QStringLiteral("-ex"),
                                             QStringLiteral("thread apply all bt")});
            program.kill();
            program.waitForFinished(10000);
        }
        QFile log(data.filePath(QStringLiteral("log")));
        if (log.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "---- SIGTERM answered in %lld ms; log of the program:\n%s\n", quitMs,
                         log.readAll().right(6000).constData());
    });

    // The program polls every mixer, and they report each move.
    EXPECT_TRUE(waitFor([&] { return rig.subscribed() == mixerCount; }, 60s)) << rig.subscribed() << " subscribed";
    waitFor([] { return false; }, 8s);
    // The decoder catches up with what it holds (its queue is bounded), as
    // the autosave shows; the screens must have kept up all along.
    rig.moving->keepMoving(stillMoving);
    const QString store = data.filePath(QStringLiteral("store"));
    rig.setMaster(caughtUp, caughtUpMaster);
    ASSERT_TRUE(waitFor([&] { return storedMaster(store, caughtUp) == toChannelValue(caughtUpMaster); }, 120s));
    rig.setMaster(lastChanged, lastMaster);
    // A report carries it within half a second.
    waitFor([] { return false; }, 2s);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QElapsedTimer quitting;
    quitting.start();
    const bool ended = program.waitForFinished(10000);
    quitMs = quitting.elapsed();
    ASSERT_TRUE(ended) << "no answer to SIGTERM within 10 s";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(storedMaster(store, lastChanged), toChannelValue(lastMaster));
}

} // namespace
} // namespace kestrow::test
