#pragma once

#include "support/PeerSimulation.h"

#include <random>
#include <vector>

namespace kestrow::test {

// A stopped copy starts on a read-only view of another copy's folder (its
// owner, quit first if it runs), and the owner starts there, linked to it,
// or one of the two cut off; the two rename, the owner the same channel,
// the other one or a mixer; the view is made writable, the owner quits, the
// copy on the view takes the folder (its take-in), the cut is healed, and it
// runs on with what it took in a while and quits; the owner starts again if
// it ran, on what that copy stored. Nothing when no copy is stopped or no other unheld.
SimulationSchedule readOnlyEpisode(std::mt19937& draw, const std::vector<bool>& running,
                                   const std::vector<bool>& held, const std::vector<bool>& cutOff,
                                   const SimulationPeriods& periods);

} // namespace kestrow::test
