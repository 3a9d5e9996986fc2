// The peer simulation driven by seeded random schedules: in the suite seeds 1
// to 108 in groups that run at once, by hand any seeds, draw and periods.
#include "support/NarrowWindowSchedules.h"
#include "support/PeerSimulation.h"
#include "support/TestNetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <iostream>
#include <list>
#include <map>
#include <string>

namespace kestrow::test {
namespace {

// What a seed's schedule is drawn from: any event, or the narrow windows
// (KESTROW_PEER_DRAW=narrow) that schedules of any event reach too rarely.
enum class ScheduleDraw { anyEvent, narrowWindows };

const QString narrowDrawName = QStringLiteral("narrow");

// KESTROW_PEER_LOST_EDITS=1 removes or damages a copy's PeerEdits.json before
// some of its starts; KESTROW_PEER_SLOW_SAVES=1 has the stores of some
// power-cut seeds save at the shipped period. The groups always draw both.
ScheduleDraws drawsByHand()
{
    return ScheduleDraws{.keptEditsLost = qEnvironmentVariableIsSet("KESTROW_PEER_LOST_EDITS"),
                         .storesSaveSlowly = qEnvironmentVariableIsSet("KESTROW_PEER_SLOW_SAVES")};
}

void runSeed(std::uint32_t seed, SimulationPeriods periods, ScheduleDraw draw)
{
    const int copies = PeerSimulation::copiesFor(seed);
    PeerSimulation simulation(copies, periods);
    const bool hub = qEnvironmentVariableIsSet("KESTROW_PEER_HUB");
    const ScheduleDraws draws = drawsByHand();
    simulation.setHubReports(hub);
    simulation.prepare();
    simulation.run(draw == ScheduleDraw::narrowWindows ? narrowWindowSchedule(seed, copies, periods)
                                                       : PeerSimulation::randomSchedule(seed, copies, periods, draws));
    const std::vector<std::string> faults = simulation.settleAndCheck();
    // KESTROW_PEER_REPORT=1 shows what happened in a seed that passed too.
    if (faults.empty() && qEnvironmentVariableIsSet("KESTROW_PEER_REPORT"))
        std::cout << "seed " << seed << " passes:\n" << simulation.report();
    if (!faults.empty()) {
        ADD_FAILURE() << simulation.failure(
            "seed " + std::to_string(seed) + " at periods divided by " + std::to_string(periods.scale)
                + " (replay: KESTROW_PEER_SEEDS=" + std::to_string(seed) + " KESTROW_PEER_SCALE="
                + std::to_string(periods.scale) + (hub ? " KESTROW_PEER_HUB=1" : "")
                + (draws.keptEditsLost ? " KESTROW_PEER_LOST_EDITS=1" : "")
                + (draws.storesSaveSlowly ? " KESTROW_PEER_SLOW_SAVES=1" : "")
                + (draw == ScheduleDraw::narrowWindows ? " KESTROW_PEER_DRAW=" + narrowDrawName.toStdString() : "")
                + " test_framework_peer_simulation_seeds --gtest_filter='PeerSchedules.SeedsByHand')",
            faults);
    }
}

class PeerSchedules : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!insideTestNetwork())
            GTEST_SKIP() << "copies with hardware links run only inside scripts/in-test-network.sh";
    }
};

// In the suite the periods are divided by less than by hand: a machine busy
// with the other tests stalls a copy for a second or two, which its peers,
// at a tenth of the shipped periods, would take for a copy gone.
constexpr SimulationPeriods suitePeriods{.scale = 4};

// A seed mostly waits for the peer link's periods, so each test runs a group
// of them, each a child process running `SeedsByHand`: nine groups of twelve,
// seeds 1 to 96 drawing any event, seeds 97 to 108 the narrow windows. A
// seed's copies keep a quarter to a third of a core busy under ASan, so a
// group runs one seed for each core this process may use, at least four, a
// quarter of the machine or a core beside the rest of the suite: a dozen at
// once held two cores by themselves and stretched the copies' own work,
// which no bound counts. So the groups hold one lock and run one after
// another (tests/CMakeLists.txt).
constexpr std::uint32_t seedsPerGroup = 12;
constexpr std::uint32_t anyEventGroups = 8;
constexpr std::uint32_t seedGroups = anyEventGroups + 1;
constexpr std::chrono::seconds seedBound{280};

// Qt counts the cores this process may run on.
std::size_t seedsAtOnce()
{
    return static_cast<std::size_t>(std::max(4, QThread::idealThreadCount()));
}

// Seeds that find a fault not mended yet, each with its fault: run by
// hand, left out of the groups until the mend.
const std::map<std::uint32_t, std::string> seedsAwaitingAMend = {};

class PeerScheduleSeeds : public PeerSchedules, public ::testing::WithParamInterface<std::uint32_t> {};

// One seed's child process, and its output in a file: a pipe nobody reads
// while waiting for another would hold it.
class SeedRun {
public:
    SeedRun(std::uint32_t seed, bool narrow, const QString& output) : seed_(seed), output_(output)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KESTROW_PEER_SEEDS"), QString::number(seed));
        environment.insert(QStringLiteral("KESTROW_PEER_SCALE"), QString::number(suitePeriods.scale));
        // With a hub reporting channel names beside the copies, as on a rig.
        environment.insert(QStringLiteral("KESTROW_PEER_HUB"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kestrow.*=false"));
        environment.insert(QStringLiteral("KESTROW_PEER_LOST_EDITS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("KESTROW_PEER_SLOW_SAVES"), QStringLiteral("1"));
        if (narrow)
            environment.insert(QStringLiteral("KESTROW_PEER_DRAW"), narrowDrawName);
        else
            environment.remove(QStringLiteral("KESTROW_PEER_DRAW"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(output_);
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PeerSchedules.SeedsByHand")});
        started_.start();
    }

    // Whether it ended, waiting at most `wait`; one past its bound is killed.
    bool ended(std::chrono::milliseconds wait)
    {
        if (process_.waitForFinished(static_cast<int>(wait.count())) || process_.state() == QProcess::NotRunning)
            return true;
        if (!started_.hasExpired(std::chrono::duration_cast<std::chrono::milliseconds>(seedBound).count()))
            return false;
        timedOut_ = true;
        process_.kill();
        process_.waitForFinished();
        return true;
    }

    void check()
    {
        QFile output(output_);
        const QByteArray written = output.open(QIODevice::ReadOnly) ? output.readAll() : QByteArray();
        EXPECT_TRUE(!timedOut_ && process_.error() != QProcess::FailedToStart
                    && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0)
            << "seed " << seed_ << (timedOut_ ? " did not end within " + std::to_string(seedBound.count()) + " s" : "")
            << ":\n" << written.toStdString();
    }

private:
    std::uint32_t seed_;
    QString output_;
    QProcess process_;
    QElapsedTimer started_;
    bool timedOut_ = false;
};

TEST_P(PeerScheduleSeeds, EndWithOneServerAndTheLatestEditsEverywhere)
{
    const std::uint32_t first = GetParam() * seedsPerGroup + 1;
    const bool narrow = GetParam() >= anyEventGroups;
    const QTemporaryDir outputs;
    std::deque<std::uint32_t> waiting;
    for (std::uint32_t seed = first; seed < first + seedsPerGroup; ++seed) {
        if (const auto awaiting = seedsAwaitingAMend.find(seed); awaiting != seedsAwaitingAMend.end())
            std::cout << "seed " << seed << " left out: " << awaiting->second << "\n";
        else
            waiting.push_back(seed);
    }
    const std::size_t atOnce = seedsAtOnce();
    std::list<SeedRun> running;
    while (!waiting.empty() || !running.empty()) {
        while (running.size() < atOnce && !waiting.empty()) {
            const std::uint32_t seed = waiting.front();
            waiting.pop_front();
            running.emplace_back(seed, narrow, outputs.filePath(QStringLiteral("seed%1").arg(seed)));
        }
        for (auto run = running.begin(); run != running.end();) {
            if (run->ended(std::chrono::milliseconds(50))) {
                run->check();
                run = running.erase(run);
            } else {
                ++run;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PeerScheduleSeeds, ::testing::Range(std::uint32_t{0}, seedGroups),
                         [](const auto& info) {
                             const std::uint32_t first = info.param * seedsPerGroup + 1;
                             return "Seeds" + std::to_string(first) + "To" + std::to_string(first + seedsPerGroup - 1);
                         });

// KESTROW_PEER_SEEDS="FIRST-LAST" (or one seed) runs those seeds, with the
// periods divided by KESTROW_PEER_SCALE (ten unless set), drawing any event
// unless KESTROW_PEER_DRAW=narrow.
TEST_F(PeerSchedules, SeedsByHand)
{
    const QString range = qEnvironmentVariable("KESTROW_PEER_SEEDS");
    if (range.isEmpty())
        GTEST_SKIP() << "KESTROW_PEER_SEEDS=FIRST-LAST names the seeds to run";
    const std::uint32_t first = range.section(QLatin1Char('-'), 0, 0).toUInt();
    const std::uint32_t last = range.contains(QLatin1Char('-')) ? range.section(QLatin1Char('-'), 1, 1).toUInt() : first;
    SimulationPeriods periods;
    if (const int scale = qEnvironmentVariableIntValue("KESTROW_PEER_SCALE"); scale > 0)
        periods.scale = scale;
    const ScheduleDraw draw = qEnvironmentVariable("KESTROW_PEER_DRAW") == narrowDrawName ? ScheduleDraw::narrowWindows
                                                                                          : ScheduleDraw::anyEvent;
    for (std::uint32_t seed = first; seed <= last; ++seed)
        runSeed(seed, periods, draw);
}

} // namespace
} // namespace kestrow::test
