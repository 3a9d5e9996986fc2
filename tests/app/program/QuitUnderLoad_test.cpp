// The real program against a rig whose mixers all move, asked to end with
// SIGTERM: it ends, and its quit's save holds the last change it heard.
#include "HardwareSimulator.h"
#include "model/LevelConversion.h"
#include "support/TestNetwork.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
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

// Every mixer turns its master and first knob every 100 ms, until told to calm down.
class MovingRig {
public:
    explicit MovingRig(quint16 port)
    {
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, mixerCount);
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        for (const SimulatedMixer& mixer : config.mixers)
            ids_.push_back(mixer.id);
        simulator = std::make_unique<HardwareSimulator>(config);
        started = simulator->start();
        mover_ = std::thread([this] {
            for (int round = 1; !stopping_; ++round) {
                for (std::size_t n = 0; n < ids_.size(); ++n) {
                    if (calm_ && n >= std::size_t(stillMoving))
                        break;
                    const std::uint16_t id = ids_[n];
                    simulator->updateMixer(id, [round](SimulatedMixer& mixer) {
                        mixer.mix.master = std::uint8_t(0x80 + round % 64);
                        mixer.mix.knobs[0].volume = std::uint8_t(round * 7 % 256);
                    });
                }
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    ~MovingRig()
    {
        stopping_ = true;
        mover_.join();
        simulator->stop();
    }

    // Only the first few keep moving.
    void calmDown() { calm_ = true; }
    // A change of a mixer that no longer moves.
    void setMaster(std::uint16_t id, std::uint8_t master)
    {
        simulator->updateMixer(id, [master](SimulatedMixer& mixer) { mixer.mix.master = master; });
    }

    int subscribed() const
    {
        return int(std::count_if(ids_.begin(), ids_.end(), [&](std::uint16_t id) { return simulator->subscription(id).has_value(); }));
    }

    std::unique_ptr<HardwareSimulator> simulator;
    bool started = false;

private:
    std::vector<std::uint16_t> ids_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> calm_{false};
    std::thread mover_;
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
    ASSERT_TRUE(rig.started) << rig.simulator->errorString().toStdString();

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

    // The program polls every mixer, and they report each move.
    EXPECT_TRUE(waitFor([&] { return rig.subscribed() == mixerCount; }, 60s)) << rig.subscribed() << " subscribed";
    waitFor([] { return false; }, 8s);
    // The decoder catches up with what it holds (its queue is bounded), as
    // the autosave shows; the screens must have kept up all along.
    rig.calmDown();
    const QString store = data.filePath(QStringLiteral("store"));
    rig.setMaster(caughtUp, caughtUpMaster);
    ASSERT_TRUE(waitFor([&] { return storedMaster(store, caughtUp) == toChannelValue(caughtUpMaster); }, 120s));
    rig.setMaster(lastChanged, lastMaster);
    // A report carries it within half a second.
    waitFor([] { return false; }, 2s);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(10000);
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "no answer to SIGTERM within 10 s";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("KESTROW_PRINT_LOG")) {
        QFile log(data.filePath(QStringLiteral("log")));
        if (log.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "---- log of the program:\n%s\n", log.readAll().right(6000).constData());
    }
    EXPECT_EQ(storedMaster(store, lastChanged), toChannelValue(lastMaster));
}

} // namespace
} // namespace kestrow::test
