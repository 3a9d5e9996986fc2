#pragma once

#include "model/Hub.h"
#include "model/Mixer.h"
#include "model/Session.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kestrow {

// The session's current record of an announced device; none when the
// session no longer holds it.

inline std::optional<Mixer> announcedMixer(const Session& session, std::uint16_t id)
{
    const Mixer* mixer = session.mixer(id);
    return mixer ? std::optional(*mixer) : std::nullopt;
}

inline std::optional<Hub> announcedHub(const Session& session, std::uint16_t id)
{
    const auto hub = std::find_if(session.hubs.begin(), session.hubs.end(), [&](const Hub& candidate) { return candidate.id == id; });
    return hub == session.hubs.end() ? std::nullopt : std::optional(*hub);
}

} // namespace kestrow
