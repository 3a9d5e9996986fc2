#include "support/TourFixture.h"

namespace kestrow::test {
namespace {

// The program as a user first meets it: started against a hub and mixers.
TEST_F(Tour, StartsAgainstTheSimulator)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 4));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    snap(QStringLiteral("device-list"), QStringLiteral("started"));
}

} // namespace
} // namespace kestrow::test
