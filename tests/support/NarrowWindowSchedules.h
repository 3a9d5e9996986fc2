#pragma once

#include "support/PeerSimulation.h"

#include <cstdint>

namespace kestrow::test {

// A seeded schedule that reaches on purpose the narrow windows a schedule of
// any event reaches once in hundreds of seeds. Copy 0 serves the others
// first. Then, two to four times, an edit reaches the server only after the
// server's own later edit of the same thing: its copy was cut off for less
// than the silence bound, or the server's peer thread was held. Last, either
// a copy asks to serve and vanishes once its service is published, and the
// old server must serve by the vanishing's bound, before the check starts that
// copy again; or a copy's request to serve is lost in a cut that heals seconds
// later. Its pauses are in the measure of `periods`.
SimulationSchedule narrowWindowSchedule(std::uint32_t seed, int copies, SimulationPeriods periods = {});

} // namespace kestrow::test
