#pragma once

#include "model/Mixer.h"
#include "model/Session.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow::session_bound {

// The most mixers nobody touched that a session holds, stored or heard: the
// link's cap of mixers that joined (four hubs' worth), so that ids that answer
// like mixers and fall silent cannot grow the session and its store for ever.
std::size_t untouchedMixers();

// Before a new mixer joins `session`, while it holds `bound` or more mixers
// nobody touched (`Mixer::touched`): the silent ones among them leave, silent longest first, as
// many as keep their count from growing. Answers the ids that left; none, and
// nothing changed, when every mixer nobody touched answers: then the newcomer
// stays out.
std::optional<std::vector<std::uint16_t>> makeRoomForOneMore(Session& session, std::size_t bound);

} // namespace kestrow::session_bound
