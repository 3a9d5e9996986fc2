// Fixed schedules of rules of the order that random schedules rarely reach:
// each sets up the one shape where the rule decides what stays.
#include "support/PeerSimulation.h"
#include "support/TestNetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow::test {
namespace {

using RuleStep = SimulationStep::Kind;
using namespace std::chrono_literals;

constexpr int aYearAhead = 365 * 24 * 3600; // s

class OrderRuleSchedules : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!insideTestNetwork())
            GTEST_SKIP() << "copies with hardware links run only inside scripts/in-test-network.sh";
    }

    void expectSettled(PeerSimulation& simulation, const std::string& what)
    {
        const std::vector<std::string> faults = simulation.settleAndCheck();
        EXPECT_TRUE(faults.empty()) << simulation.failure(what, faults);
    }
};

SimulationStep ruleStep(RuleStep kind, int copy, std::chrono::milliseconds after = 0ms)
{
    return SimulationStep{kind, copy, 0, QString(), after};
}

// Copy 0 serves, copy 2 its client. Copy 1, its clock a year ahead, serves
// apart and renames channel 21 to the name copy 0 gave it a second before,
// then quits, and started again beside copy 0 joins it: its rename, sent
// again, changes nothing there but is the later. Copy 1 quits again, and
// copy 2 renames the channel: at once, or after it quit and started again
// with its PeerEdits.json removed, so that only its store says which rename
// it shows. The site's power goes and every computer starts again, so no
// copy can tell when either rename was made: copy 1's rename, stamped a
// year ahead, must not undo copy 2's, made where it was shown.
class RenameOverOneThatChangedNothing : public OrderRuleSchedules, public ::testing::WithParamInterface<bool> { };

TEST_P(RenameOverOneThatChangedNothing, StandsAfterAPowerCut)
{
    const bool keptEditsRemoved = GetParam();
    const int channel = PeerSimulation::firstChannel;
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule{
        SimulationStep{RuleStep::setClock, 1, aYearAhead}, ruleStep(RuleStep::start, 0),
        SimulationStep{RuleStep::awaitServing, 0}, ruleStep(RuleStep::start, 2),
        SimulationStep{RuleStep::awaitClients, 0, 1}, ruleStep(RuleStep::cut, 1), ruleStep(RuleStep::start, 1),
        SimulationStep{RuleStep::awaitServing, 1}, SimulationStep{RuleStep::renameChannel, 0, channel, "SAME", 1000ms},
        SimulationStep{RuleStep::renameChannel, 1, channel, "SAME"}, SimulationStep{RuleStep::awaitKept, 1, channel},
        ruleStep(RuleStep::quit, 1), ruleStep(RuleStep::heal, 1), ruleStep(RuleStep::start, 1),
        // Its rename follows the sync.
        SimulationStep{RuleStep::awaitClients, 0, 2, {}, 2000ms}, ruleStep(RuleStep::quit, 1)};
    if (keptEditsRemoved)
        schedule.insert(schedule.end(),
                        {ruleStep(RuleStep::quit, 2), SimulationStep{RuleStep::loseKeptEdits, 2, 0},
                         ruleStep(RuleStep::start, 2), SimulationStep{RuleStep::awaitClients, 0, 1}});
    schedule.push_back(SimulationStep{RuleStep::renameChannel, 2, channel, "OVER", 3000ms});
    for (const int copy : {0, 2})
        schedule.push_back(ruleStep(RuleStep::kill, copy));
    for (const int copy : {0, 1, 2})
        schedule.push_back(ruleStep(RuleStep::restartComputer, copy));
    schedule.insert(schedule.end(),
                    {ruleStep(RuleStep::start, 0), SimulationStep{RuleStep::awaitServing, 0},
                     ruleStep(RuleStep::start, 2), SimulationStep{RuleStep::awaitClients, 0, 1},
                     ruleStep(RuleStep::start, 1), SimulationStep{RuleStep::awaitClients, 0, 2}});
    simulation.run(schedule);
    expectSettled(simulation,
                  std::string("a rename made over a later one that changed nothing, then a power cut") +
                      (keptEditsRemoved ? ", its kept edits removed before" : ""));
}

INSTANTIATE_TEST_SUITE_P(ChangedNothing, RenameOverOneThatChangedNothing, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ItsKeptEditsRemoved" : "AtOnce"); });

} // namespace
} // namespace kestrow::test
