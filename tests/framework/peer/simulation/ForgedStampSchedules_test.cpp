// Fixed schedules of a peer that sends a rename stamped far ahead: whatever
// the stamp, it orders only its own edit and those made over it.
#include "support/ForgedStamp.h"
#include "support/PeerSimulation.h"
#include "support/TestNetwork.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow::test {
namespace {

using Kind = SimulationStep::Kind;
using namespace std::chrono_literals;

SimulationStep at(Kind kind, int copy, int number = 0, const QString& text = {}, std::chrono::milliseconds after = 0ms)
{
    return SimulationStep{kind, copy, number, text, after};
}

// The stamp forged, as years ahead of now; 0: the largest a frame carries.
class AForgedStampFarAhead : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!insideTestNetwork())
            GTEST_SKIP() << "copies with hardware links run only inside scripts/in-test-network.sh";
    }
};

// Copy 0 serves copy 1; copy 2, its clock ten minutes fast, serves apart. A
// program on copy 1's connection renames channel 21 "FORGED" as copy 1,
// stamped far ahead; copy 1 holds it from its server, and is cut off. Copy 0
// renames the channel over it, and channel 22, which copy 2 renames a second
// later, apart. The site's power goes and every computer starts again, so
// no copy can tell when any of them was made: the rename made over the
// forged one stands, also over copy 1's kept edit, and so does the later of
// the two made apart, as no stamp heard raised copy 0's clock.
TEST_P(AForgedStampFarAhead, OrdersOnlyItsOwnEditAndThoseMadeOverIt)
{
    const int forged = PeerSimulation::firstChannel;
    const int apart = PeerSimulation::firstChannel + 1;
    SimulationStep forgery = at(Kind::forgeStamp, 1, forged, QStringLiteral("FORGED"));
    forgery.stamp = forged_stamp::ahead(GetParam(), QDateTime::currentMSecsSinceEpoch());
    PeerSimulation simulation(3);
    simulation.prepare();
    SimulationSchedule schedule{at(Kind::setClock, 2, 600),
                                at(Kind::start, 0),
                                at(Kind::awaitServing, 0),
                                at(Kind::start, 1),
                                at(Kind::awaitClients, 0, 1),
                                at(Kind::cut, 2),
                                at(Kind::start, 2),
                                at(Kind::awaitServing, 2),
                                forgery,
                                at(Kind::awaitKept, 0, forged),
                                at(Kind::awaitKept, 1, forged),
                                at(Kind::cut, 1),
                                at(Kind::renameChannel, 0, forged, QStringLiteral("OVER"), 1000ms),
                                at(Kind::renameChannel, 0, apart, QStringLiteral("NEAR"), 1000ms),
                                at(Kind::renameChannel, 2, apart, QStringLiteral("LATER")),
                                at(Kind::awaitKept, 2, apart),
                                at(Kind::awaitKept, 0, apart, {}, 3000ms)};
    for (const int copy : {0, 1, 2})
        schedule.push_back(at(Kind::kill, copy));
    for (const int copy : {0, 1, 2})
        schedule.push_back(at(Kind::restartComputer, copy));
    schedule.insert(schedule.end(), {at(Kind::heal, 1), at(Kind::heal, 2), at(Kind::start, 0),
                                     at(Kind::awaitServing, 0), at(Kind::start, 1), at(Kind::start, 2),
                                     at(Kind::awaitClients, 0, 2)});
    simulation.run(schedule);
    const std::vector<std::string> faults = simulation.settleAndCheck();
    EXPECT_TRUE(faults.empty()) << simulation.failure("renames over and apart from a forged stamp", faults);
}

INSTANTIATE_TEST_SUITE_P(Forged, AForgedStampFarAhead, ::testing::Values(300, 0), [](const auto& info) {
    return info.param == 0 ? std::string("AtTheLargestStampAFrameCarries") : std::string("CenturiesAhead");
});

} // namespace
} // namespace kestrow::test
