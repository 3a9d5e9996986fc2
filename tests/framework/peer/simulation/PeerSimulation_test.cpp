// Several copies of the whole system in one process, the real peer link
// between them over a simulated DNS-SD and loopback TCP, driven by the fixed
// schedules of faults once found (the seeded random ones are in seeds/).
#include "support/PeerSimulation.h"
#include "support/TestNetwork.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrow::test {
namespace {

using Kind = SimulationStep::Kind;
using namespace std::chrono_literals;

constexpr int oneYear = 365 * 24 * 3600;   // s
constexpr int fiveYears = 5 * oneYear;

class PeerSchedules : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!insideTestNetwork())
            GTEST_SKIP() << "copies with hardware links run only inside scripts/in-test-network.sh";
    }

    void expectSettled(PeerSimulation& simulation, const std::string& what,
                       PeerSimulation::SettleOptions options = {})
    {
        const std::vector<std::string> faults = simulation.settleAndCheck(options);
        EXPECT_TRUE(faults.empty()) << simulation.failure(what, faults);
    }
};

SimulationStep step(Kind kind, int copy, std::chrono::milliseconds after = 0ms)
{
    return SimulationStep{kind, copy, 0, QString(), after};
}

SimulationStep awaitClients(int server, int clients)
{
    return SimulationStep{Kind::awaitClients, server, clients};
}

// Server 0 with clients 1 and 2.
SimulationSchedule serverAndTwoClients()
{
    return {step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}, step(Kind::start, 1), step(Kind::start, 2),
            awaitClients(0, 2)};
}

// The site's power goes: the copies `running` are killed, held or not, and
// the computers `restarted` start again.
void cutThePower(SimulationSchedule& schedule, const std::vector<int>& running, const std::vector<int>& restarted)
{
    for (const int copy : running)
        schedule.push_back(step(Kind::kill, copy));
    for (const int copy : restarted)
        schedule.push_back(step(Kind::restartComputer, copy));
}

// A client's edit, then the client suspended until its server drops it, a
// later edit of the same thing by the other client, and the first one back.
struct SuspendedEdit {
    const char* what;
    Kind kind;
    QString earlier;
    QString later;
};

void PrintTo(const SuspendedEdit& edit, std::ostream* out)
{
    *out << edit.what;
}

class SuspendedClientsEdit : public PeerSchedules, public ::testing::WithParamInterface<SuspendedEdit> {};

TEST_P(SuspendedClientsEdit, NeverUndoesTheLaterEditOfAnotherClient)
{
    const SuspendedEdit& edit = GetParam();
    const int mixer = PeerSimulation::firstMixer;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.push_back(SimulationStep{edit.kind, 1, mixer, edit.earlier, 100ms});
    schedule.push_back(step(Kind::suspend, 1));
    schedule.push_back(awaitClients(0, 1));
    schedule.push_back(SimulationStep{edit.kind, 2, mixer, edit.later, 300ms});
    schedule.push_back(step(Kind::resume, 1));
    schedule.push_back(awaitClients(0, 2));
    simulation.run(schedule);
    expectSettled(simulation, edit.what);
}

INSTANTIATE_TEST_SUITE_P(Edits, SuspendedClientsEdit,
                         ::testing::Values(SuspendedEdit{"a mixer's name", Kind::renameMixer, "A-OLD", "B-NEW"},
                                           SuspendedEdit{"the submix's name", Kind::renameSubmix, "A-OLD", "B-NEW"}),
                         [](const auto& info) {
                             return std::string(info.param.kind == Kind::renameMixer ? "MixerName" : "SubmixName");
                         });

// Client 2 away (its peer thread held, or its cable pulled) until the server
// has dropped it, while client 1 removes the submix all three held; then back.
class ClientAwayFromARemoval : public PeerSchedules, public ::testing::WithParamInterface<Kind> {};

TEST_P(ClientAwayFromARemoval, HoldsTheSubmixNoLongerOnceBack)
{
    const bool held = GetParam() == Kind::suspend;
    const int channel = PeerSimulation::submixChannel;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.push_back(SimulationStep{Kind::renameSubmix, 1, channel, "MADE", 300ms});
    schedule.push_back(step(GetParam(), 2));
    schedule.push_back(awaitClients(0, 1));
    schedule.push_back(SimulationStep{Kind::removeSubmix, 1, channel, {}, 300ms});
    schedule.push_back(step(held ? Kind::resume : Kind::heal, 2));
    schedule.push_back(awaitClients(0, 2));
    simulation.run(schedule);
    expectSettled(simulation, std::string("a submix removed while a client was ") + (held ? "held" : "cut off"));
}

INSTANTIATE_TEST_SUITE_P(Away, ClientAwayFromARemoval, ::testing::Values(Kind::suspend, Kind::cut),
                         [](const auto& info) { return std::string(info.param == Kind::suspend ? "Held" : "CutOff"); });

// Client 1 renames a mixer, client 2 renames it again 74 ms later and is held
// 20 ms after, its rename on its way or not yet sent: for a second, or until
// the server drops it. Once back, the later rename stands everywhere.
class HeldJustAfterItsRename : public PeerSchedules, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldJustAfterItsRename, ALaterRenameStandsOnceTheClientIsBack)
{
    const bool untilDropped = GetParam();
    const int mixer = PeerSimulation::firstMixer;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.push_back(SimulationStep{Kind::renameMixer, 1, mixer, "R10", 74ms});
    schedule.push_back(SimulationStep{Kind::renameMixer, 2, mixer, "R11", 20ms});
    schedule.push_back(step(Kind::suspend, 2, untilDropped ? 0ms : 1000ms));
    if (untilDropped)
        schedule.push_back(awaitClients(0, 1));
    schedule.push_back(step(Kind::resume, 2));
    schedule.push_back(awaitClients(0, 2));
    simulation.run(schedule);
    expectSettled(simulation, untilDropped ? "a later rename of a client held until its server dropped it"
                                           : "a later rename of a client held for a second");
}

INSTANTIATE_TEST_SUITE_P(Held, HeldJustAfterItsRename, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "UntilDropped" : "ForASecond"); });

// Server 0's peer thread stalls as client 1 renames a mixer, and reads the
// rename only when it wakes, a second after client 2 renamed the mixer
// again: 4 s after the first rename (as the clients find it silent), or 20 s
// after, when the clients have long elected another server. The later rename
// stands everywhere.
class ServerStalledAtARename : public PeerSchedules, public ::testing::WithParamInterface<std::chrono::seconds> {};

TEST_P(ServerStalledAtARename, NeverUndoesTheLaterRenameOfAnotherClient)
{
    const int mixer = PeerSimulation::firstMixer;
    const SimulationPeriods periods;
    PeerSimulation simulation(3, periods);
    simulation.prepare();
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.push_back(step(Kind::suspend, 0));
    schedule.push_back(SimulationStep{Kind::renameMixer, 1, mixer, "EARLY",
                                      periods.silence() + periods.shipped(GetParam() - 4s)});
    schedule.push_back(SimulationStep{Kind::renameMixer, 2, mixer, "LATE", periods.shipped(1s)});
    schedule.push_back(step(Kind::resume, 0));
    simulation.run(schedule);
    expectSettled(simulation, "a rename read by a server that woke " + std::to_string(GetParam().count() + 1)
                                  + " s after it");
}

INSTANTIATE_TEST_SUITE_P(RenamedAgainAfter, ServerStalledAtARename, ::testing::Values(4s, 20s),
                         [](const auto& info) { return std::to_string(info.param.count()) + "s"; });

TEST_F(PeerSchedules, AnEditKeptByAServerApartOutlivesAnEarlierOneMadeWhileSearching)
{
    const int mixer = PeerSimulation::firstMixer;
    PeerSimulation simulation(2);
    simulation.prepare();
    simulation.run({step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}, step(Kind::cut, 0),
                    step(Kind::start, 1), SimulationStep{Kind::renameMixer, 1, mixer, "EARLIER", 50ms},
                    step(Kind::quit, 1, 300ms), SimulationStep{Kind::renameMixer, 0, mixer, "LATER", 100ms},
                    step(Kind::quit, 0), step(Kind::heal, 0), step(Kind::start, 0),
                    SimulationStep{Kind::awaitServing, 0}, step(Kind::start, 1)});
    expectSettled(simulation, "the search's earlier edit against the kept later one");
}

// Client 1 renames a channel and a mixer and quits; client 2 renames both
// again; client 1's user sets its clock back (an NTP step, or two minutes, or
// a clock another system keeps in local time) and starts it again: what it
// kept stays older than client 2's renames.
TEST_F(PeerSchedules, ACopyStartedAgainWithItsClockSetBackNeverUndoesALaterRename)
{
    const int mixer = PeerSimulation::firstMixer;
    const int channel = PeerSimulation::firstChannel;
    for (const int setBack : {3600, 120}) {
        SCOPED_TRACE(setBack);
        PeerSimulation simulation(3);
        simulation.prepare();
        SimulationSchedule schedule = serverAndTwoClients();
        schedule.push_back(SimulationStep{Kind::renameChannel, 1, channel, "A-OLD"});
        schedule.push_back(SimulationStep{Kind::renameMixer, 1, mixer, "A-OLD-M", 500ms});
        schedule.push_back(SimulationStep{Kind::awaitKept, 1, channel});
        schedule.push_back(step(Kind::quit, 1));
        schedule.push_back(SimulationStep{Kind::renameChannel, 2, channel, "B-NEW"});
        schedule.push_back(SimulationStep{Kind::renameMixer, 2, mixer, "B-NEW-M", 300ms});
        schedule.push_back(SimulationStep{Kind::setClock, 1, -setBack});
        schedule.push_back(step(Kind::start, 1));
        schedule.push_back(awaitClients(0, 2));
        simulation.run(schedule);
        expectSettled(simulation, "a copy started again with its clock set back");
    }
}

// A server's rename, kept in its store, reaches the server it joins after a
// restart, which never heard it: that server's sync has the old name.
TEST_F(PeerSchedules, AnEditKeptAcrossARestartReachesTheServerTheCopyJoins)
{
    const int mixer = PeerSimulation::firstMixer;
    PeerSimulation simulation(2);
    simulation.prepare();
    simulation.run({step(Kind::cut, 0), step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0},
                    SimulationStep{Kind::renameMixer, 0, mixer, "KEPT", 300ms}, step(Kind::quit, 0),
                    step(Kind::heal, 0), step(Kind::start, 1), SimulationStep{Kind::awaitServing, 1},
                    SimulationStep{Kind::regroup, 1, mixer, "3", 300ms}, step(Kind::start, 0)});
    expectSettled(simulation, "a kept edit after a restart");
}

// The server's own later rename comes as the mixer's record first: the
// rename itself then changes nothing on the client, which must still drop its
// own earlier one, or lay it over its session once its server goes.
TEST_F(PeerSchedules, AClientsEarlierRenameNeverComesBackWhenItsServerGoes)
{
    const int mixer = PeerSimulation::firstMixer;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.push_back(SimulationStep{Kind::renameMixer, 1, mixer, "EARLIER", 300ms});
    schedule.push_back(SimulationStep{Kind::renameMixer, 0, mixer, "LATER", 300ms});
    simulation.run(schedule);
    // The server quits first when each copy is started again alone.
    expectSettled(simulation, "an earlier rename once its server went");
}

// Prepared, then copy 1 alone hears the mixer into its store, and it is unplugged.
void storedByCopy1Alone(PeerSimulation& simulation, int mixer)
{
    simulation.prepare();
    simulation.run({step(Kind::cut, 1), step(Kind::start, 1), SimulationStep{Kind::hear, 1, mixer, {}, 300ms},
                    step(Kind::quit, 1), step(Kind::heal, 1)});
}

TEST_F(PeerSchedules, AClientsNameOfAMixerTheServerHearsLaterStandsEverywhere)
{
    const int mixer = PeerSimulation::firstMixer + 3;
    PeerSimulation simulation(3);
    storedByCopy1Alone(simulation, mixer);
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.push_back(SimulationStep{Kind::renameMixer, 1, mixer, "ECHO", 300ms});
    schedule.push_back(SimulationStep{Kind::hear, 0, mixer, {}, 300ms});
    simulation.run(schedule);
    expectSettled(simulation, "the client's name of a mixer the server heard later", {.startStopped = true, .stores = false});
    simulation.run({step(Kind::quit, 1, 100ms), step(Kind::start, 1)});
    expectSettled(simulation, "the same after the client joined again");
}

// The other client's user keeps editing while the server hears the mixer and
// takes the name kept for it: that copy takes no report of the mixer then, and
// drops the name of a mixer it does not hold.
TEST_F(PeerSchedules, AClientsNameOfAMixerTheServerHearsLaterReachesACopyBusyMeanwhile)
{
    const int mixer = PeerSimulation::firstMixer + 3;
    const int edited = PeerSimulation::firstMixer;
    PeerSimulation simulation(3);
    storedByCopy1Alone(simulation, mixer);
    SimulationSchedule schedule = serverAndTwoClients();
    // Once moved, moving it to the same group again changes nothing on the others.
    schedule.push_back(SimulationStep{Kind::regroup, 2, edited, "4", 600ms});
    schedule.push_back(SimulationStep{Kind::renameMixer, 1, mixer, "ECHO", 300ms});
    schedule.push_back(SimulationStep{Kind::regroup, 2, edited, "4"});
    schedule.push_back(SimulationStep{Kind::hear, 0, mixer});
    // Busy beyond the server's look at the names it keeps, once a second.
    for (int again = 0; again < 12; ++again)
        schedule.push_back(SimulationStep{Kind::regroup, 2, edited, "4", 200ms});
    simulation.run(schedule);
    expectSettled(simulation, "the client's name of a mixer reaching a busy copy");
}

// A rename that reaches the server alone, of a mixer the server holds: copy 1
// hears the mixer apart, renames it while it serves there, and once back
// yields to copy 0 and sends the rename after its sync. Copy 2's user keeps
// moving a mixer meanwhile, so it takes the rig's report of the renamed one
// only after the rename has passed: it holds it under that name all the same.
TEST_F(PeerSchedules, AServedApartRenameOfAMixerReachesACopyThatTakesTheMixerAfterIt)
{
    const int mixer = PeerSimulation::firstMixer + 3;
    const int edited = PeerSimulation::firstMixer;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule{step(Kind::start, 0),
                                SimulationStep{Kind::awaitServing, 0},
                                step(Kind::start, 2),
                                awaitClients(0, 1),
                                step(Kind::cut, 1),
                                step(Kind::start, 1),
                                SimulationStep{Kind::awaitServing, 1},
                                SimulationStep{Kind::hear, 1, mixer},
                                SimulationStep{Kind::renameMixer, 1, mixer, "APART", 300ms},
                                // Once moved, moving it to the same group again changes nothing on the others.
                                SimulationStep{Kind::regroup, 2, edited, "4", 600ms},
                                SimulationStep{Kind::regroup, 2, edited, "4"},
                                SimulationStep{Kind::hear, 0, mixer},
                                step(Kind::heal, 1)};
    // Busy while copy 1 yields, joins and sends its rename.
    for (int again = 0; again < 15; ++again)
        schedule.push_back(SimulationStep{Kind::regroup, 2, edited, "4", 200ms});
    simulation.run(schedule);
    expectSettled(simulation, "a rename sent after a sync to a copy that took the mixer after it");
}

// A copy whose user has just edited takes no newcomer from the rig's report;
// the rig goes on reporting, and the copy takes the mixer from a later report.
TEST_F(PeerSchedules, AMixerTheRigReportsWhileAUserEditsReachesThatCopy)
{
    const int mixer = PeerSimulation::firstMixer + 3;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.push_back(SimulationStep{Kind::regroup, 1, PeerSimulation::firstMixer, "4"});
    schedule.push_back(SimulationStep{Kind::hear, 0, mixer});
    simulation.run(schedule);
    // Nothing started or heard again for the check: only the rig's own reports.
    expectSettled(simulation, "a mixer reported while a user edits", {.startStopped = false, .stores = true});
}

TEST_F(PeerSchedules, EditsWhileSearchingAndStartsCutShortKeepEveryKeptEdit)
{
    const int mixer = PeerSimulation::firstMixer;
    PeerSimulation simulation(2);
    simulation.prepare();
    SimulationSchedule schedule{step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0},
                                SimulationStep{Kind::renameSubmix, 0, 0, "KEPT"},
                                SimulationStep{Kind::renameMixer, 0, mixer, "KEPT"},
                                SimulationStep{Kind::regroup, 0, mixer + 1, "4", 300ms},
                                step(Kind::quit, 0),
                                step(Kind::cut, 0),
                                step(Kind::start, 0),
                                // Edited while searching, quit at 4 s of its 6.
                                SimulationStep{Kind::renameMixer, 0, mixer + 1, "SEARCHING", 400ms},
                                step(Kind::quit, 0)};
    // Killed while starting, again and again.
    for (const auto after : {0ms, 50ms, 200ms, 450ms}) {
        schedule.push_back(step(Kind::start, 0, after));
        schedule.push_back(step(Kind::kill, 0));
    }
    schedule.push_back(step(Kind::heal, 0));
    schedule.push_back(step(Kind::start, 1));
    simulation.run(schedule);
    expectSettled(simulation, "edits kept across short starts");
}

// The second told this long after the first: within the first one's probe of
// its name, and as the old server withdraws its own.
class TwoClientsToldToServe : public PeerSchedules, public ::testing::WithParamInterface<int> {};

TEST_P(TwoClientsToldToServe, LeaveOneServer)
{
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.push_back(step(Kind::becomeServer, 1, std::chrono::milliseconds(GetParam())));
    schedule.push_back(step(Kind::becomeServer, 2));
    simulation.run(schedule);
    expectSettled(simulation, "two become-server " + std::to_string(GetParam()) + " ms apart");
}

INSTANTIATE_TEST_SUITE_P(MillisecondsApart, TwoClientsToldToServe, ::testing::Values(0, 30, 80));

// Its request to the server lost in the cut, the copy serves apart; once
// back, one of the two yields.
TEST_F(PeerSchedules, AClientCutOffAsItAskedForTheServerLeavesOneServerOnceBack)
{
    const SimulationPeriods periods;
    // Found silent, and 26 s more at the shipped periods.
    const std::chrono::milliseconds apart = periods.silence() + periods.shipped(26s);
    PeerSimulation simulation(2, periods);
    simulation.prepare();
    simulation.run({step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}, step(Kind::start, 1),
                    awaitClients(0, 1), step(Kind::cut, 1), step(Kind::becomeServer, 1, apart), step(Kind::heal, 1)});
    expectSettled(simulation, "a request to serve lost in a cut", {.startStopped = true, .stores = false});
}

// A copy told to serve as it starts, before its hardware link (and so its
// peer link) has opened, renames a mixer while it serves alone; the link
// then opens and the copy searches, and joins copy 0, whose sync holds the
// old name. The rename stands on every copy and in every store. Apart until
// its link opens, so that it meets no rival before.
TEST_F(PeerSchedules, ARenameMadeAsACopyStartsAndServesStandsOnceItsLinkOpens)
{
    PeerSimulation simulation(2);
    simulation.prepare();
    simulation.run({step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}, step(Kind::cut, 1),
                    step(Kind::holdLinkPort, 1), step(Kind::start, 1), step(Kind::becomeServer, 1),
                    SimulationStep{Kind::renameMixer, 1, PeerSimulation::firstMixer, "SERVED"},
                    step(Kind::releaseLinkPort, 1), step(Kind::heal, 1)});
    expectSettled(simulation, "a rename made by a copy told to serve before its link opened");
}

// Told to serve in its pause after stepping down, the old server meets the
// name of the copy that asked, and yields to it.
TEST_F(PeerSchedules, AServerToldToServeAgainWhileSteppingDownJoinsTheCopyThatAsked)
{
    PeerSimulation simulation(2);
    simulation.prepare();
    simulation.run({step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}, step(Kind::start, 1),
                    awaitClients(0, 1), step(Kind::becomeServer, 1), SimulationStep{Kind::awaitPublished, 1},
                    step(Kind::becomeServer, 0)});
    expectSettled(simulation, "the old server told to serve while stepping down", {.startStopped = true, .stores = false});
}

TEST_F(PeerSchedules, ACopyThatAskedForTheServerAndVanishedLeavesAServerWithinTheBound)
{
    PeerSimulation simulation(2);
    simulation.prepare();
    simulation.run({step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}, step(Kind::start, 1),
                    awaitClients(0, 1), step(Kind::becomeServer, 1), SimulationStep{Kind::awaitPublished, 1, 0, {}, 150ms},
                    step(Kind::vanish, 1)});
    expectSettled(simulation, "a hand-over whose asker vanished", {.startStopped = false, .stores = false});
    expectSettled(simulation, "the same once it is back");
}

// With the hub: it answers a server with the names it holds, and takes a
// rename from the copy it was made on. Copy 0 renames a channel, quits, and
// the hub reports the rename to copy 2, a server started alone since; copy 1
// then joins with an older name of that channel: its own rename made apart,
// or the hub's empty name of it, which copy 1 kept as a client of copy 0.
struct OlderNameComingBack {
    const char* what;
    bool renamedApart;
    // Copy 0 joins before copy 1 and sends its rename again; else it is still away.
    bool renamerFirst;
};

void PrintTo(const OlderNameComingBack& coming, std::ostream* out)
{
    *out << coming.what;
}

class OlderChannelNameComingBack : public PeerSchedules, public ::testing::WithParamInterface<OlderNameComingBack> {};

TEST_P(OlderChannelNameComingBack, NeverUndoesARenameTheHubReported)
{
    const OlderNameComingBack& coming = GetParam();
    const int channel = PeerSimulation::firstChannel;
    PeerSimulation simulation(3);
    simulation.setHubReports(true);
    simulation.prepare();
    SimulationSchedule schedule{step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}};
    if (coming.renamedApart) {
        schedule.insert(schedule.end(), {step(Kind::cut, 1), step(Kind::start, 1), SimulationStep{Kind::awaitServing, 1},
                                         SimulationStep{Kind::renameChannel, 1, channel, "EARLIER", 300ms},
                                         step(Kind::quit, 1), step(Kind::heal, 1)});
    } else {
        schedule.insert(schedule.end(), {step(Kind::start, 1), awaitClients(0, 1), SimulationStep{Kind::awaitKept, 1, channel},
                                         step(Kind::quit, 1)});
    }
    schedule.insert(schedule.end(), {SimulationStep{Kind::renameChannel, 0, channel, "LATER"},
                                     SimulationStep{Kind::awaitHubName, 0, channel, "LATER"}, step(Kind::quit, 0),
                                     step(Kind::start, 2), SimulationStep{Kind::awaitServing, 2},
                                     SimulationStep{Kind::awaitKept, 2, channel}});
    if (coming.renamerFirst)
        schedule.insert(schedule.end(), {step(Kind::start, 0), awaitClients(2, 1)});
    schedule.insert(schedule.end(), {step(Kind::start, 1), awaitClients(2, coming.renamerFirst ? 2 : 1)});
    simulation.run(schedule);
    if (!coming.renamerFirst)
        expectSettled(simulation, std::string(coming.what) + ", the renaming copy away", {.startStopped = false, .stores = false});
    expectSettled(simulation, coming.what);
}

// With the hub: copy 1 renames a channel while it serves apart, where the hub
// never hears it, and quits; once back it serves alone, and the hub answers
// with the name it holds. Copy 0 joins after.
TEST_F(PeerSchedules, ARenameTheHubNeverHadOutlivesItsAnswer)
{
    const int channel = PeerSimulation::firstChannel + 1;
    PeerSimulation simulation(2);
    simulation.setHubReports(true);
    simulation.prepare();
    simulation.run({step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0},
                    SimulationStep{Kind::awaitHubName, 0, channel, QString()}, step(Kind::cut, 1), step(Kind::start, 1),
                    SimulationStep{Kind::awaitServing, 1}, SimulationStep{Kind::renameChannel, 1, channel, "APART"},
                    step(Kind::quit, 1), step(Kind::quit, 0), step(Kind::heal, 1), step(Kind::start, 1),
                    SimulationStep{Kind::awaitServing, 1}, SimulationStep{Kind::awaitHubName, 1, channel, "APART"},
                    step(Kind::start, 0), awaitClients(1, 1)});
    expectSettled(simulation, "a rename the hub never had");
}

// Copy 0 serves apart (a DNS-SD of its own, so it serves alone and stores)
// and renames a mixer and a channel; 3 or 10 s later (at the shipped periods)
// copy 2, a client of copy 1, renames both again. The site's power goes:
// every copy killed, every computer started again, and copy 0 starts first.
// No copy knows when either rename was made any more: the later stays.
TEST_F(PeerSchedules, AfterAPowerCutTheCopyThatServesFirstKeepsAnotherCopysLaterRenames)
{
    const int mixer = PeerSimulation::firstMixer;
    const int channel = PeerSimulation::firstChannel;
    for (const std::chrono::milliseconds apart : {3000ms, 10'000ms}) {
        SCOPED_TRACE(apart.count());
        PeerSimulation simulation(3);
        simulation.prepare();
        const SimulationPeriods periods;
        simulation.run({step(Kind::start, 1), SimulationStep{Kind::awaitServing, 1}, step(Kind::start, 2),
                        awaitClients(1, 1), step(Kind::cut, 0), step(Kind::start, 0),
                        SimulationStep{Kind::awaitServing, 0}, SimulationStep{Kind::renameMixer, 0, mixer, "A-T1-M"},
                        SimulationStep{Kind::renameChannel, 0, channel, "A-T1", periods.shipped(apart)},
                        SimulationStep{Kind::renameMixer, 2, mixer, "B-T2-M"},
                        SimulationStep{Kind::renameChannel, 2, channel, "B-T2"}, SimulationStep{Kind::awaitKept, 0, channel},
                        SimulationStep{Kind::awaitKept, 1, channel},
                        SimulationStep{Kind::awaitKept, 2, channel, {}, 3000ms}, step(Kind::kill, 0), step(Kind::kill, 1),
                        step(Kind::kill, 2), step(Kind::restartComputer, 0), step(Kind::restartComputer, 1),
                        step(Kind::restartComputer, 2), step(Kind::heal, 0), step(Kind::start, 0),
                        SimulationStep{Kind::awaitServing, 0}, step(Kind::start, 1), step(Kind::start, 2),
                        awaitClients(0, 2)});
        expectSettled(simulation, "renames made apart before a power cut");
    }
}

// With the hub: copy 0 serves, copies 1 and 2 its clients, and another
// program names a channel on the hub, which copy 0 takes from the hub's
// report. Copy 1's link goes, and with it the rig; serving alone, it renames
// that channel, which nobody else renames, and a mixer, and quits. Its
// computer starts again, its link comes back and it starts again: its
// renames stand on every copy and in every store.
TEST_F(PeerSchedules, AHubChannelRenamedOnACopyCutOffOutlivesARestartOfItsComputer)
{
    const int mixer = PeerSimulation::firstMixer;
    const int channel = PeerSimulation::firstChannel + 1;
    PeerSimulation simulation(3);
    simulation.setHubReports(true);
    simulation.prepare();
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.push_back(SimulationStep{Kind::nameOnHub, 0, channel, "KEYS"});
    // A report more: the server has taken the hub's name.
    schedule.push_back(SimulationStep{Kind::awaitHubName, 0, channel, "KEYS", 600ms});
    schedule.insert(schedule.end(),
                    {step(Kind::cut, 1), SimulationStep{Kind::awaitPublished, 1},
                     SimulationStep{Kind::renameChannel, 1, channel, "A-CUT"},
                     SimulationStep{Kind::renameMixer, 1, mixer, "A-CUT-M"}, SimulationStep{Kind::awaitKept, 1, channel},
                     step(Kind::quit, 1), step(Kind::restartComputer, 1), step(Kind::heal, 1), step(Kind::start, 1),
                     awaitClients(0, 2)});
    simulation.run(schedule);
    expectSettled(simulation, "a hub channel renamed on a copy cut off, after its computer started again");
}

// Copy 0 serves, copies 1 and 2 its clients. Copy 1 renames a mixer and two
// channels, copy 2 shows the names, and copy 1's user closes the laptop (it
// quits). Later copy 2 renames all three, made over copy 1's. Each case then
// cuts the site's power: every running copy is killed, held or not, and the
// computers it names start again (a laptop on its battery does not), with the
// clocks it sets; copy 0 starts first. Copy 2's names stand everywhere,
// whatever the clocks read and whichever computers started again; with the
// second power cut, also once copy 2 renamed again with copy 1 gone and copy 1
// comes back only after both cuts.
struct RenamesOverAnother {
    const char* what;
    int firstAhead;    // s: how far copy 1's clock reads ahead
    int secondAhead;   // s: copy 2's
    std::vector<int> restarted;   // the computers that start again at a cut
    bool secondCut;
};

void PrintTo(const RenamesOverAnother& c, std::ostream* out)
{
    *out << c.what;
}

class RenamesMadeOverAnother : public PeerSchedules, public ::testing::WithParamInterface<RenamesOverAnother> {};

TEST_P(RenamesMadeOverAnother, StandOverItAfterAPowerCut)
{
    const RenamesOverAnother& c = GetParam();
    const int mixer = PeerSimulation::firstMixer;
    const int channel = PeerSimulation::firstChannel;
    const SimulationPeriods periods;
    PeerSimulation simulation(3);
    simulation.setHubReports(true);
    simulation.prepare();
    SimulationSchedule schedule{SimulationStep{Kind::setClock, 1, c.firstAhead},
                                SimulationStep{Kind::setClock, 2, c.secondAhead}};
    const SimulationSchedule serving = serverAndTwoClients();
    schedule.insert(schedule.end(), serving.begin(), serving.end());
    const auto renames = [&](int copy, const std::string& name) {
        const QString prefix = QString::fromStdString(name);
        schedule.insert(schedule.end(), {SimulationStep{Kind::renameMixer, copy, mixer, prefix + "-M"},
                                         SimulationStep{Kind::renameChannel, copy, channel, prefix + "-C"},
                                         SimulationStep{Kind::renameChannel, copy, channel + 1, prefix + "-D"},
                                         SimulationStep{Kind::awaitKept, 0, channel + 1},
                                         SimulationStep{Kind::awaitKept, copy, channel + 1, {}, 3000ms}});
    };
    const auto powerCut = [&](const std::vector<int>& running) {
        cutThePower(schedule, running, c.restarted);
        schedule.insert(schedule.end(), {step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}});
    };
    renames(1, "A");
    schedule.insert(schedule.end(), {SimulationStep{Kind::awaitKept, 2, channel + 1, {}, 1000ms},
                                     step(Kind::quit, 1, periods.shipped(30s))});
    renames(2, "B");
    powerCut({0, 2});
    schedule.insert(schedule.end(), {step(Kind::start, 2), awaitClients(0, 1)});
    if (c.secondCut) {
        renames(2, "B2");
        powerCut({0, 2});
        schedule.insert(schedule.end(), {step(Kind::start, 2), awaitClients(0, 1)});
    }
    schedule.insert(schedule.end(), {step(Kind::start, 1), awaitClients(0, 2)});
    simulation.run(schedule);
    expectSettled(simulation, std::string("renames made over another's, then a power cut: ") + c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenamesMadeOverAnother,
    ::testing::Values(
        RenamesOverAnother{"the laptop that made the first does not start again", 0, 0, {0, 2}, false},
        RenamesOverAnother{"its clock 4 minutes fast, every computer started again", 240, 0, {0, 1, 2}, false},
        RenamesOverAnother{"its clock 2 minutes fast, every computer started again", 120, 0, {0, 1, 2}, false},
        RenamesOverAnother{"the other's clock 4 minutes slow", 0, -240, {0, 1, 2}, false},
        RenamesOverAnother{"its clock 4 minutes fast, renamed again, two power cuts", 240, 0, {0, 1, 2}, true},
        // Years beyond the day a heard stamp raises a copy's clock by.
        RenamesOverAnother{"its clock five years fast, every computer started again", fiveYears, 0, {0, 1, 2}, false},
        RenamesOverAnother{"the other's clock five years slow", 0, -fiveYears, {0, 1, 2}, false}));

// Copy 1 waits for its hardware link (another program holds its port), so
// it has no server and its store saves no session, and its user renames a
// channel and a mixer, which its PeerEdits.json keeps. Killed, it starts
// again cut off once the port is free and serves alone, nobody to give it
// its renames back: the session it shows holds them, and once back, so do
// the others'.
TEST_F(PeerSchedules, RenamesKeptButNeverSavedAreTheCopysOwnAgainAfterAKill)
{
    PeerSimulation simulation(2);
    simulation.prepare();
    simulation.run({step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}, step(Kind::holdLinkPort, 1),
                    step(Kind::start, 1), SimulationStep{Kind::renameChannel, 1, PeerSimulation::firstChannel, "KEPT"},
                    SimulationStep{Kind::renameMixer, 1, PeerSimulation::firstMixer, "KEPT-M"},
                    SimulationStep{Kind::awaitKept, 1, PeerSimulation::firstChannel, {}, 3000ms}, step(Kind::kill, 1),
                    step(Kind::quit, 0), step(Kind::cut, 1), step(Kind::releaseLinkPort, 1), step(Kind::start, 1),
                    SimulationStep{Kind::awaitServing, 1}});
    expectSettled(simulation, "renames kept but never saved, then a kill, the copy alone",
                  {.startStopped = false, .stores = false});
    expectSettled(simulation, "the same once back with the other copy");
}

// Copy 1, its clock ten minutes slow, renames channel 22 while it serves
// apart; copy 0, apart too, renames channel 21 after it. Both computers
// start again (no copy can tell when either rename was made), copy 0's user
// sets its clock an hour back, and copy 0 renames channel 22, never having
// seen copy 1's rename. Its clock reads as its user set it, whatever stamp
// its PeerEdits.json kept: that rename is stamped below copy 1's, which
// stays everywhere.
TEST_F(PeerSchedules, AStampKeptAcrossARestartLeavesTheCopysClockAsItsUserSetIt)
{
    const int kept = PeerSimulation::firstChannel;
    const int renamed = PeerSimulation::firstChannel + 1;
    PeerSimulation simulation(2);
    simulation.prepare();
    simulation.run({SimulationStep{Kind::setClock, 1, -600}, step(Kind::cut, 1), step(Kind::start, 1),
                    SimulationStep{Kind::awaitServing, 1}, SimulationStep{Kind::renameChannel, 1, renamed, "EARLIER"},
                    SimulationStep{Kind::awaitKept, 1, renamed}, step(Kind::cut, 0), step(Kind::start, 0),
                    SimulationStep{Kind::awaitServing, 0}, SimulationStep{Kind::renameChannel, 0, kept, "KEPT"},
                    SimulationStep{Kind::awaitKept, 0, kept}, step(Kind::quit, 0), step(Kind::quit, 1),
                    step(Kind::restartComputer, 0), step(Kind::restartComputer, 1), SimulationStep{Kind::setClock, 0, -3600},
                    step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0},
                    SimulationStep{Kind::renameChannel, 0, renamed, "LATER"}, SimulationStep{Kind::awaitKept, 0, renamed},
                    step(Kind::heal, 0), step(Kind::heal, 1), step(Kind::start, 1)});
    expectSettled(simulation, "a rename stamped after a restart with the clock set back");
}

// Copy 1's clock reads five years ahead, copy 2's ten minutes. Copy 0
// serves, hears copy 1's rename of channel 21 and renames it over that one;
// it then renames channel 22, and copy 2, cut off, renames it after. The
// site's power goes and every computer starts again: copy 0's rename over
// the stamp years ahead stays, and so does copy 2's later rename of channel
// 22, as the stamp years ahead carried only the rename made over it.
TEST_F(PeerSchedules, AStampYearsAheadOrdersOnlyTheEditsMadeOverIt)
{
    const int heard = PeerSimulation::firstChannel;
    const int renamed = PeerSimulation::firstChannel + 1;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule{SimulationStep{Kind::setClock, 1, fiveYears},
                                SimulationStep{Kind::setClock, 2, 600},
                                step(Kind::start, 0),
                                SimulationStep{Kind::awaitServing, 0},
                                step(Kind::start, 1),
                                awaitClients(0, 1),
                                SimulationStep{Kind::renameChannel, 1, heard, "FAR"},
                                SimulationStep{Kind::awaitKept, 0, heard},
                                SimulationStep{Kind::renameChannel, 0, heard, "OVER-FAR"},
                                step(Kind::cut, 2),
                                step(Kind::start, 2),
                                SimulationStep{Kind::awaitServing, 2},
                                SimulationStep{Kind::renameChannel, 0, renamed, "NEAR", 1000ms},
                                SimulationStep{Kind::renameChannel, 2, renamed, "LATER"},
                                SimulationStep{Kind::awaitKept, 2, renamed},
                                SimulationStep{Kind::awaitKept, 0, renamed, {}, 3000ms}};
    cutThePower(schedule, {0, 1, 2}, {0, 1, 2});
    schedule.insert(schedule.end(), {step(Kind::heal, 2), step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0},
                                     step(Kind::start, 1), step(Kind::start, 2), awaitClients(0, 2)});
    simulation.run(schedule);
    expectSettled(simulation, "renames over and apart from a stamp years ahead");
}

// Copy 1's clock reads a year ahead, copy 2's ten minutes. Copy 1 renames
// channel 21, which copies 0 and 2 show, and quits. Cut off from each other,
// copy 0 renames it, then copy 2: both over the stamp a year ahead, so both
// are stamped just past it, and only what their own clocks read tells them
// apart. The site's power goes and every computer starts again, copy 0
// first, serving: copy 2's later rename stays.
TEST_F(PeerSchedules, OfTwoRenamesMadeApartOverOneStampedAheadTheLaterMadeStays)
{
    const int channel = PeerSimulation::firstChannel;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule{SimulationStep{Kind::setClock, 1, oneYear},
                                SimulationStep{Kind::setClock, 2, 600},
                                step(Kind::start, 0),
                                SimulationStep{Kind::awaitServing, 0},
                                step(Kind::start, 1),
                                step(Kind::start, 2),
                                awaitClients(0, 2),
                                SimulationStep{Kind::renameChannel, 1, channel, "AHEAD"},
                                SimulationStep{Kind::awaitKept, 0, channel},
                                SimulationStep{Kind::awaitKept, 2, channel},
                                SimulationStep{Kind::awaitKept, 1, channel},
                                step(Kind::quit, 1),
                                step(Kind::cut, 2),
                                SimulationStep{Kind::awaitServing, 2},
                                SimulationStep{Kind::renameChannel, 0, channel, "FIRST", 1000ms},
                                SimulationStep{Kind::renameChannel, 2, channel, "SECOND", 3000ms}};
    cutThePower(schedule, {0, 2}, {0, 1, 2});
    schedule.insert(schedule.end(), {step(Kind::heal, 2), step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0},
                                     step(Kind::start, 2), awaitClients(0, 1), step(Kind::start, 1),
                                     awaitClients(0, 2)});
    simulation.run(schedule);
    expectSettled(simulation, "renames apart over one stamped ahead");
}

// Copy 0 serves and renames a channel, which copy 1 shows; copy 0's
// computer then sleeps, its steady clock stopped. Copy 1 finds it silent,
// serves, renames the channel over copy 0's rename, and copy 0 wakes seconds
// later: its rename, made before the sleep, counts as that much younger
// there, but copy 1's stays over it everywhere.
TEST_F(PeerSchedules, ARenameMadeOverThatOfACopyAsleepStandsOnceItWakes)
{
    const int channel = PeerSimulation::firstChannel;
    PeerSimulation simulation(2);
    simulation.prepare();
    simulation.run({step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0}, step(Kind::start, 1),
                    awaitClients(0, 1), SimulationStep{Kind::renameChannel, 0, channel, "BEFORE-SLEEP"},
                    SimulationStep{Kind::awaitKept, 1, channel}, step(Kind::sleep, 0), awaitClients(1, 0),
                    SimulationStep{Kind::renameChannel, 1, channel, "OVER-IT", 8000ms}, step(Kind::resume, 0)});
    expectSettled(simulation, "a rename made over that of a copy asleep");
}

// Copy 1 is a program that claims each edit it sends was made over the
// latest stamp it heard, also when that stamp is past its edit's own. It
// renames a channel while it serves apart; a second later copy 2, a client
// of copy 0, renames the channel again. Back, copy 1 joins copy 0 and sends
// its rename, claiming it was made over copy 2's: no copy made such a claim,
// and copy 2's later rename stays.
TEST_F(PeerSchedules, AClaimToHaveMadeAnEditOverALaterOneChangesNothing)
{
    const int channel = PeerSimulation::firstChannel;
    PeerSimulation simulation(3);
    simulation.prepare();
    simulation.run({step(Kind::forge, 1), step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0},
                    step(Kind::start, 2), awaitClients(0, 1), step(Kind::cut, 1), step(Kind::start, 1),
                    SimulationStep{Kind::awaitServing, 1}, SimulationStep{Kind::renameChannel, 1, channel, "APART", 1000ms},
                    SimulationStep{Kind::renameChannel, 2, channel, "LATER"}, SimulationStep{Kind::awaitKept, 0, channel},
                    step(Kind::heal, 1), awaitClients(0, 2)});
    expectSettled(simulation, "a rename claimed to be made over a later one");
}

// Seed 1249 of any event at a quarter of the periods, with the hub: copy 2,
// plugged back while its server (copy 0) is held, looks for the server it
// yielded to and renames a channel. It has lost its server, so its store
// saves no session, but its PeerEdits.json keeps the rename. The site's
// power goes 3 s later (held or not, every copy is killed) and the computers
// start again: the rename stands everywhere, its copy's own session included.
// The moments it takes are too narrow to set by hand, so the seed's own
// schedule runs.
TEST_F(PeerSchedules, ARenameMadeWhileItsCopyHasLostItsServerOutlivesAPowerCut)
{
    constexpr std::uint32_t seed = 1249;
    const SimulationPeriods periods{4};
    const int copies = PeerSimulation::copiesFor(seed);
    PeerSimulation simulation(copies, periods);
    simulation.setHubReports(true);
    simulation.prepare();
    simulation.run(PeerSimulation::randomSchedule(seed, copies, periods));
    expectSettled(simulation, "a rename made while its copy had lost its server, then a power cut");
}

// Copy 0 serves, copies 1 and 2 its clients. Copy 1 is cut off, renames a
// channel and its peer thread is held: at once, before its PeerEdits.json
// could keep the rename, or once the file has kept it and a period of that
// file has passed. The site's power goes 3 s later, every computer starts
// again, copy 0 first. Held at once, the rename is kept nowhere and may be
// lost, the copies alike; else it stands everywhere.
class HeldAfterARenameCutOff : public PeerSchedules, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldAfterARenameCutOff, ThePowerCutLosesOnlyWhatNoCopyCouldKeep)
{
    const bool keptFirst = GetParam();
    const int channel = PeerSimulation::firstChannel;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule = serverAndTwoClients();
    schedule.insert(schedule.end(), {step(Kind::cut, 1), SimulationStep{Kind::renameChannel, 1, channel, "HELD"}});
    if (keptFirst)
        schedule.push_back(SimulationStep{Kind::awaitKept, 1, channel, {}, PeerLinkController::latestEditsPeriod});
    schedule.push_back(step(Kind::suspend, 1, 3000ms));
    cutThePower(schedule, {0, 1, 2}, {0, 1, 2});
    schedule.insert(schedule.end(), {step(Kind::heal, 1), step(Kind::start, 0), SimulationStep{Kind::awaitServing, 0},
                                     step(Kind::start, 1), step(Kind::start, 2), awaitClients(0, 2)});
    simulation.run(schedule);
    expectSettled(simulation, keptFirst ? "a rename kept before its copy was held, then a power cut"
                                        : "a rename its copy was held right after, then a power cut");
}

// The stores save only as their copies start and quit. Copy 1 renames a
// mixer and two channels, which every copy keeps; the copies quit, their
// stores holding the names, and start again. Copy 2 renames the three over
// copy 1's, every copy keeps them, and 3 s later the site's power goes
// before any store saves again: every copy is killed and every computer
// starts again. Each store read alone holds its own copy's renames; started
// again in each order, every copy and store holds copy 2's.
class APowerCutBeforeTheStoresSave : public PeerSchedules, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(APowerCutBeforeTheStoresSave, LeavesTheRenamesEveryCopyKept)
{
    const std::vector<int>& order = GetParam();
    const int mixer = PeerSimulation::firstMixer;
    const int channel = PeerSimulation::firstChannel;
    PeerSimulation simulation(3);
    simulation.setHubReports(true);
    simulation.prepare();
    SimulationSchedule schedule;
    for (const int copy : {0, 1, 2})
        schedule.push_back(SimulationStep{Kind::saveEvery, copy, 3'600'000});
    const auto linked = [&] {
        const SimulationSchedule serving = serverAndTwoClients();
        schedule.insert(schedule.end(), serving.begin(), serving.end());
    };
    const auto renames = [&](int copy, const QString& prefix) {
        schedule.insert(schedule.end(), {SimulationStep{Kind::renameMixer, copy, mixer, prefix + "-M"},
                                         SimulationStep{Kind::renameChannel, copy, channel, prefix + "-C"},
                                         SimulationStep{Kind::renameChannel, copy, channel + 1, prefix + "-D"}});
        for (const int other : {0, 1, 2})
            schedule.push_back(SimulationStep{Kind::awaitKept, other, channel + 1});
    };
    linked();
    renames(1, QStringLiteral("A"));
    schedule.insert(schedule.end(), {step(Kind::quit, 1), step(Kind::quit, 2), step(Kind::quit, 0)});
    linked();
    renames(2, QStringLiteral("B"));
    schedule.back().after = 3000ms;
    cutThePower(schedule, {0, 1, 2}, {0, 1, 2});
    schedule.insert(schedule.end(), {step(Kind::readStores, 0), step(Kind::start, order[0]),
                                     SimulationStep{Kind::awaitServing, order[0]}, step(Kind::start, order[1]),
                                     step(Kind::start, order[2]), awaitClients(order[0], 2)});
    simulation.run(schedule);
    expectSettled(simulation, "renames kept everywhere, then a power cut before the stores saved them");
}

INSTANTIATE_TEST_SUITE_P(StartOrders, APowerCutBeforeTheStoresSave,
                         ::testing::Values(std::vector<int>{0, 1, 2}, std::vector<int>{1, 0, 2},
                                           std::vector<int>{2, 1, 0}),
                         [](const auto& info) {
                             std::string name = "Copy";
                             for (const int copy : info.param)
                                 name += std::to_string(copy);
                             return name;
                         });

INSTANTIATE_TEST_SUITE_P(Holds, HeldAfterARenameCutOff, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "OnceItsFileKeptTheRename" : "RightAfterTheRename");
});

INSTANTIATE_TEST_SUITE_P(Names, OlderChannelNameComingBack,
                         ::testing::Values(OlderNameComingBack{"the hub's empty name", false, false},
                                           OlderNameComingBack{"the hub's empty name after the rename", false, true},
                                           OlderNameComingBack{"a rename made apart before", true, true}));

} // namespace
} // namespace kestrow::test
