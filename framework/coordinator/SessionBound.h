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

// Whether a user touched the mixer: renamed it (no report carries a name),
// moved it to a group, or has it open.
bool touched(const Mixer& mixer, const Session& session);

// Before a new mixer joins `session`, while it holds `bound` or more mixers
// nobody touched: the silent ones among them leave, silent longest first, as
// many as keep their count from growing. Answers the ids that left; none, and
// nothing changed, when every mixer nobody touched answers: then the newcomer
// stays out.
std::optional<std::vector<std::uint16_t>> makeRoomForOneMore(Session& session, std::size_t bound);

} // namespace kestrow::session_bound
